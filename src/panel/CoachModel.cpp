#include "panel/CoachModel.h"

#include "core/Lang.h"

CoachModel::CoachModel(QObject* parent) : QObject(parent), family_(familyForLanguage()) {}

QString CoachModel::familyForLanguage() {
    // Under a C locale fontconfig would pick the Japanese forms of shared characters;
    // English in a Latin face (a CJK face draws its middle dot and quotes full width).
    switch (lang::current()) {
    case Lang::hant: return QStringLiteral("Noto Sans CJK TC");
    case Lang::hans: return QStringLiteral("Noto Sans CJK SC");
    case Lang::en: break;
    }
    return QStringLiteral("DejaVu Sans");
}

void CoachModel::show(SceneID scene, SceneGuide::Gesture gesture) {
    const SceneGuide guide = scene.guide();
    keyed_ = true;
    lead_ = QString::fromUtf8(lang::pick("按住", "按住", "Hold"));
    if (gesture == SceneGuide::Gesture::hold) {
        trail_.clear();
        text_ = guide.hold ? QString::fromStdString(*guide.hold) : QString();
    } else {
        trail_ = QString::fromUtf8(lang::pick("点一下", "點一下", "and click"));
        text_ = QString::fromStdString(guide.click);
    }
    family_ = familyForLanguage();
    ++version_;
    Q_EMIT changed();
}

void CoachModel::flash(const QString& text) {
    keyed_ = false;
    lead_.clear();
    trail_.clear();
    text_ = text;
    family_ = familyForLanguage();
    ++version_;
    Q_EMIT changed();
}
