// The panel's view model: the shared settings, the card under the pointer and the
// panel's four actions, as properties and calls for the QML views. It keeps no state
// of its own beyond "today": everything shown is read from Settings when asked; the
// `changed` signals tell the views what may have moved.
#pragma once

#include "core/SceneID.h"
#include "core/Setting.h"
#include "panel/PanelActions.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <vector>

class PanelHover;
class Settings;

class PanelModel : public QObject {
    Q_OBJECT
    // The settings, two ways.
    Q_PROPERTY(bool snowing READ snowing WRITE setSnowing NOTIFY changed FINAL)
    Q_PROPERTY(double amount READ amount WRITE setAmount NOTIFY changed FINAL)
    Q_PROPERTY(double wind READ wind WRITE setWind NOTIFY changed FINAL)
    Q_PROPERTY(bool windowSnow READ windowSnow WRITE setWindowSnow NOTIFY changed FINAL)
    Q_PROPERTY(bool snowmen READ snowmen WRITE setSnowmen NOTIFY changed FINAL)
    Q_PROPERTY(bool lights READ lights WRITE setLights NOTIFY changed FINAL)
    Q_PROPERTY(bool music READ music WRITE setMusic NOTIFY changed FINAL)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY changed FINAL)
    Q_PROPERTY(bool sound READ sound WRITE setSound NOTIFY changed FINAL)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed FINAL)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY changed FINAL)
    Q_PROPERTY(bool followCalendar READ followCalendar WRITE setFollowCalendar NOTIFY changed FINAL)
    // 0 Simplified Chinese, 1 Traditional Chinese, 2 English: the language of the moment.
    Q_PROPERTY(int lang READ lang NOTIFY changed FINAL)
    // The font family that draws this language's Han characters in its own regional forms.
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed FINAL)
    Q_PROPERTY(QString chosenScene READ chosenScene NOTIFY sceneChanged FINAL)
    Q_PROPERTY(QString todayScene READ todayScene NOTIFY sceneChanged FINAL)
    // The nine cards: id, label, name, when, thumb (an image URL, empty for none).
    // Read again only when their texts or pictures may change (language, refresh), not
    // at every step of a slider's drag.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged FINAL)
    // The chosen scene: name, when, tips [{gesture, text}], residents, hasAmount,
    // amountName, low, high, pileName (empty: no windows switch), shakeName (empty: no
    // shake button), lights, sound, countdown, music.
    Q_PROPERTY(QVariantMap scene READ scene NOTIFY sceneChanged FINAL)
    Q_PROPERTY(QString songName READ songName NOTIFY changed FINAL)
    Q_PROPERTY(QString hoverCard READ hoverCard NOTIFY hoverChanged FINAL)
    // Why there is no snow, when there is none; shown under the header.
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY changed FINAL)

public:
    PanelModel(Settings& settings, PanelHover& hover, PanelActions actions, QObject* parent = nullptr);
    ~PanelModel() override;

    bool snowing() const;
    void setSnowing(bool on);
    double amount() const;
    void setAmount(double v);
    double wind() const;
    void setWind(double v);
    bool windowSnow() const;
    void setWindowSnow(bool on);
    bool snowmen() const;
    void setSnowmen(bool on);
    bool lights() const;
    void setLights(bool on);
    bool music() const;
    void setMusic(bool on);
    double volume() const;
    void setVolume(double v);
    bool sound() const;
    void setSound(bool on);
    QString language() const;
    void setLanguage(const QString& id);
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);
    bool followCalendar() const;
    // On: "auto". Off: the scene shown now, so the screen does not change.
    void setFollowCalendar(bool on);

    int lang() const;
    QString fontFamily() const;
    QString chosenScene() const;
    QString todayScene() const;
    QVariantList cards() const;
    QVariantMap scene() const;
    QString songName() const;
    QString hoverCard() const;
    QString notice() const { return notice_; }
    void setNotice(const QString& text);

    // A click on a scene card: resumes a paused scene, then chooses the scene unless
    // the calendar already shows it in "auto" mode.
    Q_INVOKABLE void pick(const QString& id);
    // The pointer entering and leaving a card; a leave clears only its own card.
    Q_INVOKABLE void enterCard(const QString& id);
    Q_INVOKABLE void leaveCard(const QString& id);

    Q_INVOKABLE void shake();
    Q_INVOKABLE void countdown();
    Q_INVOKABLE void nextTrack();
    Q_INVOKABLE void quit();

    // Tells the views to read everything again (the login item may change elsewhere, a
    // missing picture may have been added).
    Q_INVOKABLE void refresh();

    // The date the calendar is asked about; none: today's, read at each evaluation.
    void setDate(std::optional<std::chrono::year_month_day> date);

    // The interface language of the moment, as the views' index.
    static int langIndex();

Q_SIGNALS:
    void changed();
    void sceneChanged(); // the chosen or today's scene, or the language
    void cardsChanged();
    void hoverChanged();

private:
    SceneID today() const;
    // Settings::chosenScene, asking the calendar about this model's date.
    SceneID chosen() const;

    Settings& s_;
    PanelHover& hover_;
    PanelActions actions_;
    std::optional<std::chrono::year_month_day> date_;
    QString notice_;
    std::vector<Subscription> bag_;
};
