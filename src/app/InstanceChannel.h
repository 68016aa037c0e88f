// The listening end of the channel between copies of this program: this copy's claim
// on its display. Claiming asks the copy that holds the display to quit and waits for
// it to end; the claim is then held for the life of the process by a lock that the
// kernel lets go of when the process ends, however it ends.
//
// The display itself holds the claim too, so that copies whose runtime folders differ
// (or one without) still find each other: the claiming copy owns the selection
// _ORVANE_S<screen> on the X server, as window managers and compositors own theirs.
// A copy that loses the selection to a later start quits, as when asked on its socket.
//
// Only two requests are answered, each one line: "quit" and "panel" (open the panel);
// the answer is "ok", or "unknown command". Requests come only from this user: the
// socket is 0600 in a folder of ours, and each caller's credentials are checked.
#pragma once

#include "app/Instances.h"

#include <QPointer>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QSocketNotifier;

class InstanceChannel {
public:
    // How long the copy that holds the display is given to end once asked.
    static constexpr std::chrono::milliseconds kPatience{5000};

    // Takes `place` for this process. A copy that holds it is asked to quit and given
    // `patience` to end; one that has not ended by then (a hung copy) is killed and
    // given a little longer. A socket file that nobody listens on is replaced. None,
    // and `why`, when the place cannot be used or its holder does not end.
    static std::unique_ptr<InstanceChannel> claim(const instances::Place& place,
                                                  std::chrono::milliseconds patience, std::string* why);

    // Takes the display's selection for this process. A copy that owns it (one whose
    // runtime folder is not ours) loses it and quits; it is given `patience` to end,
    // then its connection to the X server is cut. False and `why` when the display
    // cannot be reached or another start took the selection at the same moment.
    bool holdDisplay(const std::string& display, std::chrono::milliseconds patience, std::string* why);

    // Removes the socket file, then lets the place go.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // Answers requests on the event loop from now on, and quits when another copy
    // takes the display. The notifiers live under `context`, which must end before
    // this channel does.
    void serve(QObject* context, std::function<void()> onQuit, std::function<void()> onPanel);

    const instances::Place& place() const { return place_; }

private:
    InstanceChannel(instances::Place place, int lockFd, int listenFd);
    void acceptWaiting();
    void readRequest(int fd);
    void answer(int fd, const std::string& request);

    class DisplayClaim;

    instances::Place place_;
    std::unique_ptr<DisplayClaim> display_;
    QPointer<QSocketNotifier> displayWatch_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QPointer<QSocketNotifier> listener_;
    std::function<void()> onQuit_;
    std::function<void()> onPanel_;
};
