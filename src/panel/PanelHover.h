// The scene card under the pointer, shared by every panel the process builds. Only the
// card grid writes it.
#pragma once

#include "core/SceneID.h"

#include <QObject>

#include <optional>

class PanelHover : public QObject {
    Q_OBJECT
public:
    static PanelHover& shared();

    std::optional<SceneID> card() const { return card_; }
    // The pointer entered the card of `scene`: it is the hovered one, whatever was before.
    void enter(SceneID scene);
    // The pointer left the card of `scene`: cleared only if that card still holds the
    // mark, so a neighbour entered first keeps it.
    void leave(SceneID scene);

Q_SIGNALS:
    void changed();

private:
    std::optional<SceneID> card_;
};
