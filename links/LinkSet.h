#pragma once

#include "links/LinkKind.h"

#include <QObject>
#include <QString>
#include <utility>
#include <vector>

class MessageLink;

// Holds every link, one of each kind, and keeps to the rule that one link is live while there is
// one traffic record: whatever opens a link other than the live one is closed. Everything the
// links say is forwarded with the link that said it, so a listener wires itself once for all.
class LinkSet : public QObject
{
    Q_OBJECT
public:
    explicit LinkSet(QObject* parent = nullptr);

    // Takes link as the one of its kind; the set owns it from now on.
    void Add(LinkKind kind, MessageLink* link);
    MessageLink* Link(LinkKind kind) const;
    LinkKind Live() const { return live; }
    MessageLink* LiveLink() const { return Link(live); }

    // Makes the link of kind the live one: every other link is closed first, so whatever it was
    // sending ends with it, then LiveChanged is said.
    void SetLive(LinkKind kind);
    // Closes every link, the live one too.
    void CloseAll();
    // Closes every link as the program ends, each with the grace it gives what waits to be sent;
    // AllClosed follows once none waits any more, at once when none had to.
    void CloseAllWithGrace();

signals:
    // The live link changed to link (of kind); the old one is closed.
    void LiveChanged(LinkKind kind, MessageLink* link);
    // link has bytes to read.
    void ReadyRead(MessageLink* link);
    // Something happened to link that the record keeps.
    void LinkEvent(MessageLink* link, const QString& text);
    // A link opened, closed or is trying to.
    void StatusChanged(MessageLink* link);
    // Every link CloseAllWithGrace closed is closed.
    void AllClosed();

private:
    // A link that is not live and opened all the same (a port that came back, a peer that called
    // in) is closed at once.
    void CloseIfNotLive(MessageLink* link);
    // Says AllClosed once no link closing with grace waits any more.
    void ReportWhenAllClosed();

    std::vector<std::pair<LinkKind, MessageLink*>> links;
    LinkKind live = LinkKind::Serial;
    bool waitingForLinksToClose = false;
};
