/*
 * Owns the links and turns their signals into signals of the set that carry the link. Add wires a
 * link, SetLive decides which kind counts as live, and each StatusChanged passes through
 * CloseIfNotLive before it is forwarded. CloseAllWithGrace and ReportWhenAllClosed share
 * waitingForLinksToClose, which keeps an ordinary close from being reported as the end.
 */
#include "links/LinkSet.h"

#include "rules/TesterError.h"
#include "links/MessageLink.h"

LinkSet::LinkSet(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("links"));
}

void LinkSet::Add(LinkKind kind, MessageLink* link)
{
    // Refused before the parent is set, so a second link of a kind stays with the caller.
    for (const auto& [held, heldLink] : links)
        if (held == kind)
            throw TesterError(QStringLiteral("A link of this kind is held already."));
    link->setParent(this);
    links.emplace_back(kind, link);
    connect(link, &MessageLink::ReadyRead, this, [this, link] { emit ReadyRead(link); });
    connect(link, &MessageLink::LinkEvent, this,
        [this, link](const QString& text) { emit LinkEvent(link, text); });
    connect(link, &MessageLink::StatusChanged, this, [this, link] {
        CloseIfNotLive(link);
        emit StatusChanged(link);
    });
    connect(link, &MessageLink::FinishedClosing, this, &LinkSet::ReportWhenAllClosed);
}

MessageLink* LinkSet::Link(LinkKind kind) const
{
    for (const auto& [held, link] : links)
        if (held == kind)
            return link;
    return nullptr;
}

void LinkSet::SetLive(LinkKind kind)
{
    const bool changed = kind != live;
    // Set before the closing: a link that says StatusChanged while it closes is then measured
    // against the new kind.
    live = kind;
    for (const auto& [held, link] : links)
        if (held != kind && link->Engaged())
            link->Close();
    if (changed)
        emit LiveChanged(kind, LiveLink());
}

void LinkSet::CloseAll()
{
    for (const auto& [kind, link] : links)
        link->Close();
}

void LinkSet::CloseAllWithGrace()
{
    // A link that is done at once says so before the others are asked: the answer waits for all.
    for (const auto& [kind, link] : links)
        link->CloseWithGrace();
    waitingForLinksToClose = true;
    ReportWhenAllClosed();
}

void LinkSet::ReportWhenAllClosed()
{
    if (!waitingForLinksToClose)
        return;
    for (const auto& [kind, link] : links)
        if (link->ClosingWithGrace())
            return;
    // Cleared before the signal, so a later FinishedClosing doesn't say AllClosed again.
    waitingForLinksToClose = false;
    emit AllClosed();
}

void LinkSet::CloseIfNotLive(MessageLink* link)
{
    if (link != LiveLink() && link->Engaged())
        link->Close();
}
