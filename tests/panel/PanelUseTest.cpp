// The panel used as a person would: clicks where the cards are drawn, every song in
// every language, a screen with little room, and the keyboard alone.
#include <gtest/gtest.h>

#include "panel/PanelTestSupport.h"

#include "audio/MusicBox.h"

#include "panel/PanelSymbol.h"

#include <QPainter>
#include <QQmlContext>
#include <QQmlProperty>

using orvane::test::PanelRig;

namespace {

const char* const kLanguages[] = {"hans", "hant", "en"};

// Maps the item's own rectangle into the coordinates of `outer`, with the offsets and scrolling
// between the two included. Null gives an empty rectangle at 0,0, so a card without its picture
// fails the height check of the first test.
QRectF boxIn(QQuickItem* outer, QQuickItem* i) {
    return i ? i->mapRectToItem(outer, QRectF(0, 0, i->width(), i->height())) : QRectF();
}

void press(PanelRig& rig, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(&rig.window(), key, mods);
    rig.settle();
}

QQuickItem* focused(PanelRig& rig) {
    return rig.window().activeFocusItem();
}

// The name a screen reader hears.
QString accessibleName(QQuickItem* i) {
    // Accessible is an attached property, which a plain property() call does not reach;
    // QQmlProperty needs the item's QML context to resolve the name. A name that resolves to
    // nothing reads as an empty string, which the Tab test refuses.
    return QQmlProperty(i, QStringLiteral("Accessible.name"), qmlContext(i)).read().toString();
}

// The keyboard's mark shown on or in `i`.
bool marked(QQuickItem* i) {
    // The list starts with the item itself, so a mark that is the item counts too. isVisible() is
    // the effective state: a mark under a hidden parent does not count.
    QList<QQuickItem*> all{i};
    PanelRig::allItems(i, all);
    for (QQuickItem* c : all)
        if (c->objectName() == "focusMark" && c->isVisible()) return true;
    return false;
}

} // namespace

TEST(PanelUse, EveryCardAnswersAClickLowOnItsPictureInEveryLanguage) {
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        // Starting from a named scene matters: under auto, picking today's card keeps auto stored,
        // and the comparison with the card's id would fail. The clicks share one rig, each
        // starting from the scene picked before.
        PanelRig rig({{"language", language}, {"sceneMode", "qixi"}});
        for (const QVariant& c : rig.host->model().cards()) {
            const QString id = c.toMap().value("id").toString();
            SCOPED_TRACE(id.toStdString());
            QQuickItem* card = rig.item("card_" + id);
            ASSERT_TRUE(PanelRig::shown(card));
            // Where the card is drawn: from its picture's top to its name's bottom.
            const QRectF picture = boxIn(rig.root(), PanelRig::inside(card, "thumb"));
            const QRectF name = boxIn(rig.root(), PanelRig::inside(card, "cardName"));
            ASSERT_GT(picture.height(), 40);
            // Seven tenths of the way down the drawn card: with the picture's top at 100 and the
            // name's bottom at 180, the click lands at y 156. It is aimed at the root rather than
            // at the card, so whatever lies on top there takes it.
            const QPointF at(picture.center().x(), picture.top() + 0.7 * (name.bottom() - picture.top()));
            rig.clickAt(rig.root(), at);
            EXPECT_EQ(rig.settings->sceneMode(), id.toStdString());
        }
    }
}

TEST(PanelUse, TheMusicRowStaysInsideThePanelWithEverySongInEveryLanguage) {
    const int songs = int(MusicBox::songs().size());
    for (const char* language : kLanguages)
        for (int track = 0; track < songs; ++track) {
            SCOPED_TRACE(std::string(language) + " song " + std::to_string(track));
            // Music is on and the scene is snow because the volume slider shows only while the
            // music is on, and the row only in some scenes; without either, the shown() check
            // below would stop the test.
            PanelRig rig({{"language", language}, {"sceneMode", "snow"}, {"music", "true"},
                          {"track", std::to_string(track)}});
            EXPECT_EQ(rig.root()->width(), 336);
            EXPECT_EQ(rig.window().width(), 336);
            const double inner = 336 - 16 + 0.5;
            for (const char* name : {"playPause", "songName", "volume", "next", "master", "quit"}) {
                QQuickItem* i = rig.item(name);
                ASSERT_TRUE(PanelRig::shown(i)) << name;
                const QRectF box = boxIn(rig.root(), i);
                EXPECT_GE(box.left(), 15.5) << name;
                EXPECT_LE(box.right(), inner) << name << " runs off the panel";
            }
            QQuickItem* song = rig.item("songName");
            EXPECT_LE(song->property("contentWidth").toDouble(), song->width() + 0.5) << "the name is cut short";
        }
}

TEST(PanelUse, ThePanelFitsTheRoomBesideTheIconAndIsPlacedAgainWhenItsSizeChanges) {
    // A 1280 x 720 screen with a 24-high tray at the bottom: the panel goes above the icon.
    const QRect screen(0, 0, 1280, 696);
    const QRect icon(1200, 700, 24, 20);
    const int room = PanelHost::roomFor(icon, screen);
    for (const bool notice : {false, true})
        for (const char* language : kLanguages) {
            SCOPED_TRACE(std::string(language) + (notice ? " with the notice" : ""));
            PanelRig rig({{"language", language}, {"sceneMode", "countdown"}, {"music", "true"}});
            if (notice) rig.host->model().setNotice("No compositing manager is running, so there is no snow. "
                                                    "Start one (picom, for example) and run Orvane again.");
            rig.root()->setProperty("maxHeight", room);
            rig.settle();
            EXPECT_LE(rig.root()->height(), room);
            // The footer is whole; what no longer fits scrolls, and Tab brings it in sight.
            QQuickItem* middle = rig.item("middle");
            for (const char* name : {"quit", "language", "login"}) {
                const QRectF box = boxIn(rig.root(), rig.item(name));
                EXPECT_LE(box.bottom(), rig.root()->height()) << name;
            }
            // A guard for the steps below: if the whole content fitted, the focused control would
            // be in sight without scrolling and the check would prove nothing.
            ASSERT_GT(middle->property("contentHeight").toDouble(), middle->height()) << "too roomy to test";
            QQuickItem* next = rig.item("next");
            next->forceActiveFocus(Qt::TabFocusReason);
            rig.settle();
            // The box is taken in the viewport's coordinates, so it moves with the scrolling: a
            // button 30 high at 500 in content scrolled by 300 has its top at 200 and its bottom
            // at 230, which is in sight when the middle is 260 high.
            const QRectF seen = boxIn(middle, next);
            EXPECT_GE(seen.top(), 0);
            EXPECT_LE(seen.bottom(), middle->height()) << "the focused control is scrolled into sight";
        }

    // Placed again when the language changes its height: its bottom stays 4 px above the icon.
    PanelRig rig({{"language", "en"}, {"sceneMode", "snow"}});
    rig.host->hide();
    rig.host->showAt(QRect(600, 1000, 24, 24));
    rig.settle();
    for (const char* language : {"en", "hant", "hans"}) {
        SCOPED_TRACE(language);
        // Nothing calls showAt() again here, so the host itself has to move the window when its
        // height changes: growing from 500 to 520 must take y from 496 to 476. The first pass,
        // still in English, checks the placing before any change.
        rig.host->model().setLanguage(language);
        rig.settle();
        EXPECT_EQ(rig.window().y() + rig.window().height(), 1000 - 4);
    }
}

TEST(PanelUse, TabReachesEveryControlWithAMarkAndANameAndTheKeysWorkThem) {
    PanelRig rig({{"language", "en"}, {"sceneMode", "countdown"}, {"music", "true"}});
    QStringList cards;
    for (const QVariant& c : rig.host->model().cards()) cards << "card_" + c.toMap().value("id").toString();
    // Every control, in the order of the panel.
    QStringList controls = QStringList{"master", "follow"} + cards +
                           QStringList{"amount", "wind", "toggle_snowmen", "toggle_windowSnow", "toggle_lights",
                                       "toggle_sound", "action", "playPause", "volume", "next", "login",
                                       "language", "quit"};
    // What Tab lands on: the control itself, or the switch or slider inside a row.
    auto landing = [&](const QString& name) {
        // A titled row exposes its switch as `control`, and an icon slider its inner part as
        // `slider`. An item with neither property yields null from the cast, so the item itself is
        // returned.
        QQuickItem* i = rig.item(name);
        if (!i) return i;
        for (const char* inner : {"control", "slider"})
            if (auto* part = qobject_cast<QQuickItem*>(i->property(inner).value<QObject*>())) return part;
        return i;
    };
    QList<QQuickItem*> forward;
    for (int n = 0; n < controls.size() + 1; ++n) {
        press(rig, Qt::Key_Tab);
        forward << focused(rig);
    }
    for (int n = 0; n < controls.size(); ++n) {
        SCOPED_TRACE(controls[n].toStdString());
        ASSERT_EQ(forward[n], landing(controls[n]));
        EXPECT_FALSE(accessibleName(forward[n]).isEmpty()) << "no name for a screen reader";
    }
    EXPECT_EQ(forward[controls.size()], forward[0]) << "Tab goes round";

    // Shift+Tab goes back, and the mark follows the keyboard.
    for (int n = controls.size() - 1; n >= 0; --n) {
        // The extra Tab left the focus on the first control, so the first step back wraps round to
        // the last one, and the loop ends on `master`, where the key checks below begin.
        press(rig, Qt::Key_Backtab, Qt::ShiftModifier);
        SCOPED_TRACE(controls[n].toStdString());
        EXPECT_EQ(focused(rig), forward[n]);
        EXPECT_TRUE(marked(forward[n])) << "no visible focus mark";
        if (n + 1 < controls.size()) {
            EXPECT_FALSE(marked(forward[n + 1]));
        }
    }

    // Space and Enter work switches and buttons; arrows move sliders and cross the cards.
    ASSERT_EQ(focused(rig), landing("master"));
    // Two presses, off and on again: the sliders used further down take no input while the snow is
    // paused.
    press(rig, Qt::Key_Space);
    EXPECT_FALSE(rig.settings->snowing());
    press(rig, Qt::Key_Return);
    EXPECT_TRUE(rig.settings->snowing());
    press(rig, Qt::Key_Tab);
    press(rig, Qt::Key_Tab); // the first card
    // The cards are crossed as a grid three across: Right goes from card 0 to 1 and Down adds a
    // row, 1 + 3 = 4.
    press(rig, Qt::Key_Right);
    press(rig, Qt::Key_Down);
    EXPECT_EQ(focused(rig), rig.item(cards[4]));
    press(rig, Qt::Key_Return);
    EXPECT_EQ(QString::fromStdString("card_" + rig.settings->sceneMode()), cards[4]);
    // The card just picked may belong to a scene without sliders; countdown brings the amount
    // slider back before it is focused.
    rig.settings->sceneMode.set("countdown");
    rig.settle();
    landing("amount")->forceActiveFocus(Qt::TabFocusReason);
    const double amount = rig.settings->amount();
    press(rig, Qt::Key_Right);
    // One arrow press is a step of 0.1 that stops at the top: 0.5 becomes 0.6, 0.95 becomes 1.0.
    EXPECT_NEAR(rig.settings->amount(), std::min(1.0, amount + 0.1), 1e-9);
    rig.item("next")->forceActiveFocus(Qt::TabFocusReason);
    press(rig, Qt::Key_Space);
    EXPECT_EQ(rig.nexts, 1);
}

TEST(PanelUse, EscapeClosesThePanelAfterTheLanguageMenu) {
    struct Way {
        const char* name;
        std::function<void(PanelRig&)> use; // the menu open on entry
    };
    const std::vector<Way> ways = {
        {"an entry clicked", [](PanelRig& rig) { rig.click(rig.item("lang_hant")); }},
        {"closed with Escape", [](PanelRig& rig) { press(rig, Qt::Key_Escape); }},
        {"an entry chosen by keys",
         [](PanelRig& rig) {
             for (int n = 0; n < 4; ++n) press(rig, Qt::Key_Down); // past the separator to English
             press(rig, Qt::Key_Space);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        PanelRig rig(PanelRig::Values{{"language", "hans"}});
        rig.click(rig.item("language"));
        QQuickItem* menu = rig.item("lang_en");
        ASSERT_TRUE(PanelRig::shown(menu)) << "the menu did not open";
        way.use(rig);
        EXPECT_FALSE(PanelRig::shown(rig.item("lang_en"))) << "the menu stayed open";
        // The key or click that closed the menu must not close the panel as well; that is left to
        // the Escape below.
        ASSERT_TRUE(rig.host->shown());
        press(rig, Qt::Key_Escape);
        EXPECT_FALSE(rig.host->shown()) << "Escape no longer closes the panel";
    }
}

TEST(PanelUse, FilledSymbolsAreSolidAtTheirSmallSize) {
    orvane::test::panelApp();
    for (const char* name : {"cloud.snow.fill", "cloud.heavyrain.fill"}) {
        SCOPED_TRACE(name);
        PanelSymbol symbol;
        symbol.setName(name);
        symbol.setSize(QSizeF(12, 12));
        QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        symbol.paint(&painter);
        painter.end();
        // The cloud's inside is as solid as its body: no ring that blurs into a smudge.
        int solid = 0, holes = 0;
        // Nine pixels are read, x 5 to 7 and y 3 to 5, a block inside the 12 x 12 picture. An
        // alpha of 231 or more out of 255 counts as solid.
        for (int y = 3; y <= 5; ++y)
            for (int x = 5; x <= 7; ++x) (qAlpha(image.pixel(x, y)) > 230 ? solid : holes)++;
        EXPECT_EQ(holes, 0) << solid << " solid pixels";
    }
}

TEST(PanelUse, TooltipsSpeakInThePanelsOwnFace) {
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        PanelRig rig(PanelRig::Values{{"language", language}});
        QQuickItem* hint = rig.item("hotKeyHint");
        ASSERT_TRUE(PanelRig::shown(hint));
        // The pointer is first put in the corner, so that the second move enters the hint from
        // outside and starts the hover.
        QTest::mouseMove(&rig.window(), QPoint(1, 1));
        QTest::mouseMove(&rig.window(), hint->mapToScene(QPointF(hint->width() / 2, hint->height() / 2)).toPoint());
        // pick() follows the current language, so it is called after the rig has set it.
        const QString tip = QString::fromUtf8(lang::pick("在任何地方按 Ctrl+Alt+Super+S 暂停或继续",
                                                         "在任何地方按 Ctrl+Alt+Super+S 暫停或繼續",
                                                         "Press Ctrl+Alt+Super+S anywhere to pause or resume"));
        QQuickItem* shown = nullptr;
        (void)QTest::qWaitFor([&] {  // the assertion below says what was missing
            // Collected afresh on each poll and from the window's content item, because a tooltip
            // appears late and sits in the window's overlay, outside the panel's root.
            QList<QQuickItem*> all;
            PanelRig::allItems(rig.window().contentItem(), all);
            for (QQuickItem* i : all)
                if (i->inherits("QQuickText") && i->property("text").toString() == tip && PanelRig::shown(i)) shown = i;
            return shown != nullptr;
        }, 3000);
        ASSERT_TRUE(shown) << "no tooltip";
        EXPECT_EQ(shown->property("font").value<QFont>().family().toStdString(),
                  rig.host->model().fontFamily().toStdString());
    }
}
