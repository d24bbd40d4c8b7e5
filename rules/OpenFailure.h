#pragma once

#include <optional>
#include <string>
#include <vector>

// What is known about a serial port that would not open, as gathered from the system.
struct OpenFailureFacts
{
    // A program that has the port open.
    struct Holder
    {
        std::string name;
        long processId = 0;
    };

    std::string path;
    // The system's error number of the step that failed; 0 when the port opened but the driver
    // refused a setting.
    int errorNumber = 0;
    // The system's own words for the failure, for errors without a rule of their own.
    std::string systemText;
    // The device's owner and group, the user's name and the groups the program runs with.
    std::string ownerName;
    std::string groupName;
    std::string userName;
    std::vector<std::string> userGroups;
    std::optional<Holder> holder;
    // The port opened, but another program holds its lock (flock): it is taken, and was let go.
    bool locked = false;
    // The setting the driver refused, as the user names it, such as "baud rate 12345".
    std::string refusedSetting;
};

// One line that tells the user why the port did not open and, where there is one, what fixes it.
std::string ExplainOpenFailure(const OpenFailureFacts& facts);
