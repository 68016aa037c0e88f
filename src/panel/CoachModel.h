// What the coach's capsule says: a lesson step (lead word, the Alt key cap, a trailing
// word for a click step, the guide's text) or a plain notice. The coach fills it; the
// capsule view and the screenshot tool read it. `version` grows with every new content
// and is the capsule's identity: the view cross-fades the old capsule into the new one
// whenever it changes, also when the text stays the same. Main thread only.
#pragma once

#include "core/SceneID.h"

#include <QObject>
#include <QString>

class CoachModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lead READ lead NOTIFY changed FINAL)
    Q_PROPERTY(bool keyed READ keyed NOTIFY changed FINAL)
    Q_PROPERTY(QString trail READ trail NOTIFY changed FINAL)
    Q_PROPERTY(QString text READ text NOTIFY changed FINAL)
    Q_PROPERTY(int version READ version NOTIFY changed FINAL)
    Q_PROPERTY(QString family READ family NOTIFY changed FINAL)
public:
    explicit CoachModel(QObject* parent = nullptr);

    const QString& lead() const { return lead_; }   // the word before the key cap
    bool keyed() const { return keyed_; }           // a lesson step, not a notice
    const QString& trail() const { return trail_; } // the word after the key cap; empty for a hold step
    const QString& text() const { return text_; }   // the guide's text, or the notice
    int version() const { return version_; }
    // The font family for the language the content was written in (CJK forms differ).
    const QString& family() const { return family_; }

    // A scene's step, in the interface language as it is now.
    void show(SceneID scene, SceneGuide::Gesture gesture);
    // A plain notice.
    void flash(const QString& text);

    // The font family that writes the interface language as it is now.
    static QString familyForLanguage();

Q_SIGNALS:
    void changed();

private:
    QString lead_, trail_, text_, family_;
    bool keyed_ = false;
    int version_ = 0;
};
