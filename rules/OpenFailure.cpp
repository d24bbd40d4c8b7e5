/*
 * Chooses the sentence for a failed open from facts gathered beforehand; nothing here asks the
 * system. A refused setting is looked at first, then a lock, and the error number last, because in
 * the first two cases the port itself did open and the number does not tell the reason.
 */
#include "rules/OpenFailure.h"

#include <algorithm>
#include <cerrno>

namespace {

std::string Explained(const std::string& explanation, const std::string& systemText)
{
    // Without a system text the brackets would stand empty.
    return systemText.empty() ? explanation : explanation + " (" + systemText + ")";
}

std::string PermissionDenied(const OpenFailureFacts& facts)
{
    // With no group known there is no membership to judge, so the system's text has to do.
    if (facts.groupName.empty())
        return Explained(facts.path + ": permission denied", facts.systemText);
    const std::string owners = facts.ownerName + ":" + facts.groupName;
    const bool inGroup =
        std::find(facts.userGroups.begin(), facts.userGroups.end(), facts.groupName)
        != facts.userGroups.end();
    if (inGroup)
        return facts.path + " belongs to " + owners + ", and " + facts.userName
            + " is in the group but may not read and write it";
    // Group membership is read at log-in: a user just added is not in the group until then.
    return facts.path + " belongs to " + owners + ", and " + facts.userName
        + " is not in the group " + facts.groupName + ": run \"sudo adduser $USER "
        + facts.groupName + "\", then log in again";
}

std::string Locked(const OpenFailureFacts& facts)
{
    // A holder may be known by its PID alone; its name is tested first so that no gap appears in
    // the sentence.
    if (facts.holder && facts.holder->name.empty())
        return facts.path + " is locked by the program with PID "
            + std::to_string(facts.holder->processId);
    if (facts.holder)
        return facts.path + " is locked by " + facts.holder->name + " (PID "
            + std::to_string(facts.holder->processId) + ")";
    return facts.path + " is locked by another program";
}

} // namespace

std::string ExplainOpenFailure(const OpenFailureFacts& facts)
{
    if (!facts.refusedSetting.empty())
        return Explained("The driver of " + facts.path + " refused the " + facts.refusedSetting,
            facts.systemText);
    if (facts.locked)
        return Locked(facts);
    switch (facts.errorNumber) {
    case EACCES:
    case EPERM:
        return PermissionDenied(facts);
    // Here the open itself failed as busy, unlike the lock above, so the wording is "in use" and
    // not "locked".
    case EBUSY:
        if (facts.holder && facts.holder->name.empty())
            return facts.path + " is in use by the program with PID "
                + std::to_string(facts.holder->processId);
        if (facts.holder)
            return facts.path + " is in use by " + facts.holder->name + " (PID "
                + std::to_string(facts.holder->processId) + ")";
        return facts.path + " is in use by another program";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return facts.path + " is not present";
    default:
        return Explained(facts.path + " could not be opened", facts.systemText);
    }
}
