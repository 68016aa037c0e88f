// Our own small vector pictures for the panel's symbol names ("globe", "play.fill",
// "cloud.snow.fill"...), drawn in one colour to fit the item's square.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>

class PanelSymbol : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    // Stroke weight: 1 regular, 1.3 medium, 1.6 semibold.
    Q_PROPERTY(double weight READ weight WRITE setWeight NOTIFY weightChanged FINAL)

public:
    explicit PanelSymbol(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& n);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double weight() const { return weight_; }
    void setWeight(double w);

    void paint(QPainter* painter) override;

    // Whether a name has a picture of its own (unknown names draw nothing).
    static bool known(const QString& name);

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void weightChanged();

private:
    QString name_;
    QColor color_ = Qt::black;
    double weight_ = 1.0;
};
