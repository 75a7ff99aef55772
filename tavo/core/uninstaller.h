#pragma once
// The uninstaller: two questions, then a shell script that undoes what the Linux installation
// left behind. The script is built here as text and started through `ProcessRunner`; it is
// written into a new private folder (mode 0700) under a unique name, never to a fixed name in the
// shared temporary folder, where another user could plant or swap it before it runs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "platform/process_runner.h"
#include "platform/user_paths.h"

namespace tavo::fe {

class FileLogger;

struct UninstallPlan {
    bool deleteUserData = false;
    // Every file the installation put in place, from its manifest.
    std::vector<std::filesystem::path> installedFiles;
    // The package that installed tavo, when the package manager did: its files are left to the
    // package manager, and the user is told how to remove it.
    std::optional<std::string> package;
    // The per-user folders (database, preferences, logs); removed only when asked.
    std::vector<std::filesystem::path> userFolders;
    // The desktop's autostart entry of the input method.
    std::optional<std::filesystem::path> autostartEntry;
    // The registration tool, asked to unregister the input method; none when not installed.
    std::optional<std::filesystem::path> quendel;
    // The installed program. The input method ended before its files go is this user's process
    // of this program started with "--ibus": nobody else's, and no other use of the program (a
    // terminal session, the preferences window) of the user's.
    std::optional<std::filesystem::path> program;
    // The commands the script runs, by name or path (tests put recorders in their place).
    std::string ibus = "ibus";
    std::string gsettings = "gsettings";
    std::string notifySend = "notify-send";
    std::string elevate = "pkexec";  // for files the user may not remove
    int settleSeconds = 1;           // lets the input method's process end before the files go
    int notifyDelaySeconds = 2;      // the notification waits for the desktop to settle too
};

// The manifest's paths, one per line. Lines that are not absolute, normalised paths (empty,
// relative, with "." or ".." parts, with control characters) are skipped: the script removes
// exactly the listed files and nothing a crafted line could point at.
std::vector<std::filesystem::path> readInstallManifest(const std::filesystem::path& manifest);

// The name a package leaves in its resource "package-name" (one line), when it is a valid Debian
// package name; nothing otherwise.
std::optional<std::string> readPackageName(const std::filesystem::path& file);

// The command that removes `package`, as the user is told to run it.
std::string packageRemovalCommand(const std::string& package);

// The plan for this installation: the package named by the resource "package-name" or else the
// manifest installed as the resource "install_manifest.txt", the per-user folders,
// "$XDG_CONFIG_HOME/autostart/tavo.desktop", the installed "tavo" and the "quendel" beside it.
UninstallPlan defaultUninstallPlan(const UserPaths& paths);

// The script for `plan`, which removes its own folder `selfFolder` when it ends.
std::string buildUninstallScript(const UninstallPlan& plan,
                                 const std::filesystem::path& selfFolder);

class UninstallController {
  public:
    // `tempRoot` is where the private folder is made (the system's temporary folder).
    UninstallController(Alerts& alerts, ProcessRunner& runner, FileLogger& logger,
                        UninstallPlan plan, std::filesystem::path tempRoot);

    // Asks twice; then starts the script. True when a script was started.
    bool present();
    // Writes the script for the user-data choice and starts "/bin/bash" on it; the folder is
    // removed again when that fails. The script's path, or nothing.
    std::optional<std::filesystem::path> runUninstallScript(bool deleteUserData);

  private:
    Alerts& alerts_;
    ProcessRunner& runner_;
    FileLogger& logger_;
    UninstallPlan plan_;
    std::filesystem::path tempRoot_;
};

}  // namespace tavo::fe
