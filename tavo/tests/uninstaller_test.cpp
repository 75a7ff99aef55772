// The uninstaller's dialogs and its script, run against a fake installation in private folders:
// recorders stand in for every system command, so nothing outside the test's folders is touched.
#include "core/uninstaller.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <thread>

#include "platform/linux/posix_process_runner.h"
#include "tests/windows_test_support.h"

// Passed to posix_spawn so that spawned shells inherit the private HOME and XDG variables set for
// the run.
extern char** environ;

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// Runs the script at once and waits for it, keeping its output; records what it was asked.
class RunNow final : public ProcessRunner {
  public:
    // Receives both the standard output and standard error of the last run, replacing the previous
    // run's output.
    fs::path outputFile;
    // One entry per call, holding that call's arguments. Entry [0][0] is the script's path.
    std::vector<std::vector<std::string>> started;
    // When set, a call is recorded and fails with a fixed error text before anything is run.
    bool fail = false;

    bool startDetached(const fs::path& program, const std::vector<std::string>& arguments,
                       std::string& error) override {
        started.push_back(arguments);
        if (fail) {
            error = "No such file or directory";
            return false;
        }
        // exec replaces the shell with the program. Each argument is wrapped in single quotes.
        std::string command = "exec " + program.string();
        for (const std::string& a : arguments) command += " '" + a + "'";
        command += " >'" + outputFile.string() + "' 2>&1";
        std::vector<std::string> argvStrings{"/bin/sh", "-c", command};
        std::vector<char*> argv;
        for (auto& s : argvStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        int status = 0;
        // Waiting here means that when present() or runUninstallScript returns, the script's
        // effects and output are already in place. The exit status is not checked, so a failing
        // script still counts as started.
        waitpid(pid, &status, 0);
        return true;
    }
};

void makeExecutable(const fs::path& path, const std::string& content) {
    writeFile(path, content);
    // owner_all gives 0700, so the shell can run the stub.
    fs::permissions(path, fs::perms::owner_all);
}

class UninstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = tmp.path();
        calls = root / "calls.log";
        fs::create_directories(root / "bin");
        // Each stub only appends "tool arguments" to calls.log, so the tests check which commands
        // the script ran without any real system change.
        for (const char* tool : {"ibus", "notify-send", "pkexec", "quendel"}) {
            makeExecutable(root / "bin" / tool, "#!/bin/sh\necho \"" + std::string(tool) +
                                                    " $*\" >> '" + calls.string() + "'\n");
        }
        // Besides recording, this stub answers "get" by key ($3): an engine list and a source list
        // that both contain tavo, and an empty typed list for any other key. Every other
        // subcommand just exits 0.
        makeExecutable(root / "bin" / "gsettings",
                       "#!/bin/sh\necho \"gsettings $*\" >> '" + calls.string() +
                           "'\n"
                           "[ \"$1\" = get ] || exit 0\n"
                           "case \"$3\" in\n"
                           "  preload-engines) echo \"['xkb:us::eng', 'tavo']\" ;;\n"
                           "  sources) echo \"[('xkb', 'us'), ('ibus', 'tavo')]\" ;;\n"
                           "  *) echo \"@a(ss) []\" ;;\n"
                           "esac\n");

        // The installation.
        usr = root / "usr";
        // other.xml is not in the manifest, so it must survive the uninstall.
        for (const char* file :
             {"bin/tavo", "lib/libtavocore.so", "share/tavo/tavo.db",
              "share/ibus/component/tavo.xml", "share/ibus/component/other.xml"}) {
            fs::create_directories((usr / file).parent_path());
            writeFile(usr / file, "installed");
        }
        // Files outside our folders that planted links point at.
        fs::create_directories(root / "victim" / "logs");
        writeFile(root / "victim" / "readme", "keep me");
        writeFile(root / "victim" / "precious", "keep me");
        writeFile(root / "victim" / "logs" / "diary", "keep me");
        // Two planted links: a folder link under share and a file link in bin. Removing through
        // either of them would damage the victim files.
        fs::create_directory_symlink(root / "victim", usr / "share" / "tavo-doc");
        fs::create_symlink(root / "victim" / "precious", usr / "bin" / "tavo-helper");

        manifest = usr / "share/tavo/install_manifest.txt";
        // Ten lines in all: seven usable absolute paths, one relative path, one path with "..",
        // and an empty line, which readInstallManifest must drop.
        writeFile(manifest, (usr / "bin/tavo").string() + "\n" +
                                (usr / "lib/libtavocore.so").string() + "\n" +
                                (usr / "share/tavo/tavo.db").string() + "\n" + manifest.string() +
                                "\n" + (usr / "share/ibus/component/tavo.xml").string() + "\n" +
                                (usr / "share/tavo-doc/readme").string() + "\n" +
                                (usr / "bin/tavo-helper").string() + "\n" + "relative/path\n" +
                                (usr / "share/../etc/passwd").string() + "\n\n");

        // The user's files.
        home = root / "home";
        userFolder = home / ".local/share/tavo";
        configFolder = home / ".config/tavo";
        stateFolder = home / ".local/state/tavo";
        for (const fs::path& folder : {userFolder, configFolder, stateFolder}) {
            fs::create_directories(folder);
        }
        writeFile(userFolder / "tavo.db", "words");
        writeFile(configFolder / "preferences.json", "{}");
        writeFile(stateFolder / "debug.log", "lines");
        // A link inside the state folder: deleting the state folder must remove the link, not the
        // diary it points at.
        fs::create_directory_symlink(root / "victim" / "logs", stateFolder / "logs");
        autostart = home / ".config/autostart/tavo.desktop";
        fs::create_directories(autostart.parent_path());
        writeFile(autostart, "[Desktop Entry]");

        // This is the temporary folder handed to the controller. Tests check it is empty
        // afterwards to show no script was left behind.
        fs::create_directories(root / "tmp");
        runner.outputFile = root / "output.txt";
    }

    UninstallPlan plan() {
        UninstallPlan p;
        p.installedFiles = readInstallManifest(manifest);
        p.userFolders = {userFolder, configFolder, stateFolder};
        p.autostartEntry = autostart;
        // Every tool path points at a recording stub in root/bin instead of a system command.
        p.quendel = root / "bin" / "quendel";
        p.program = usr / "bin/tavo";
        for (auto [field, tool] : {std::pair{&UninstallPlan::ibus, "ibus"},
                                   {&UninstallPlan::gsettings, "gsettings"},
                                   {&UninstallPlan::notifySend, "notify-send"},
                                   {&UninstallPlan::elevate, "pkexec"}}) {
            // The pointer to member picks which command field of the plan gets the stub's path.
            p.*field = (root / "bin" / tool).string();
        }
        p.settleSeconds = 0;
        p.notifyDelaySeconds = 0;
        return p;
    }
    std::unique_ptr<UninstallController> controller() {
        // A new controller on each call, sharing the fixture's alerts and runner, so their records
        // add up across calls.
        return std::make_unique<UninstallController>(alerts, runner, *logger, plan(), root / "tmp");
    }
    // The notification is sent by a detached shell after the script ends; waits for its record.
    bool waitForNotification() {
        // 200 polls of 50 ms allow the detached shell up to ten seconds.
        for (int i = 0; i < 200; ++i) {
            if (readFile(calls).find("notify-send") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool victimsIntact() {
        // All three victim files must still hold their original text.
        return readFile(root / "victim/readme") == "keep me" &&
               readFile(root / "victim/precious") == "keep me" &&
               readFile(root / "victim/logs/diary") == "keep me";
    }

    TempFolder tmp;
    // This is declared before logger because members are built in declaration order and the logger
    // writes into this folder. In reverse order, the logger is destroyed before the folder is
    // removed.
    TempFolder logs;
    std::unique_ptr<FileLogger> logger = std::make_unique<FileLogger>(logs.path());
    fs::path root, calls, usr, manifest, home, userFolder, configFolder, stateFolder, autostart;
    FakeAlerts alerts;
    RunNow runner;
};

TEST_F(UninstallerTest, TheManifestListsOnlyCleanAbsolutePaths) {
    std::vector<fs::path> files = readInstallManifest(manifest);
    // Seven of the manifest's ten lines are kept: the relative path, the path with "..", and the
    // empty line are dropped.
    EXPECT_EQ(files.size(), 7u);
    for (const fs::path& f : files) {
        EXPECT_TRUE(f.is_absolute()) << f;
        EXPECT_EQ(f.string().find(".."), std::string::npos) << f;
    }
    // A missing manifest gives an empty list rather than an error.
    EXPECT_TRUE(readInstallManifest(root / "missing.txt").empty());
}

TEST_F(UninstallerTest, CancellingEitherDialogWritesNoScript) {
    // The cases cancel in four ways. The first two end at the first dialog. In the last two, a
    // choice is made in the first dialog and the confirmation dialog then cancels.
    for (std::deque<int> answers :
         {std::deque<int>{2}, std::deque<int>{-1}, std::deque<int>{0, 1}, std::deque<int>{1, -1}}) {
        alerts.answers = answers;
        EXPECT_FALSE(controller()->present());
    }
    EXPECT_TRUE(runner.started.empty());
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    // alerts.shown collects dialogs from all four cases. The first two cases add shown[0] and
    // shown[1]. Case {0, 1} adds shown[2], the first dialog, and shown[3], its confirmation, which
    // is why index 3 holds the second dialog's message.
    EXPECT_EQ(alerts.shown[0].message, "卸载 tavo？");
    EXPECT_EQ(alerts.shown[0].buttons,
              (std::vector<std::string>{"卸载（保留词库）", "卸载（删除全部）", "取消"}));
    EXPECT_EQ(alerts.shown[3].message, "即将卸载 tavo");
}

TEST_F(UninstallerTest, KeepingTheDictionaryRemovesTheInstallationAndNothingElse) {
    // First button (keep the dictionary), then confirm.
    alerts.answers = {0, 0};
    ASSERT_TRUE(controller()->present());
    ASSERT_EQ(runner.started.size(), 1u);
    fs::path script = runner.started[0][0];
    // A private folder of its own, gone with the script once it has run.
    EXPECT_EQ(script.parent_path().parent_path(), root / "tmp");
    // rfind with position 0 only matches at the start, so this checks the folder name's prefix.
    EXPECT_EQ(script.parent_path().filename().string().rfind("tavo-uninstall.", 0), 0u);
    EXPECT_FALSE(fs::exists(script.parent_path()));

    std::string output = readFile(runner.outputFile);
    EXPECT_NE(output.find("正在卸载 tavo..."), std::string::npos) << output;
    EXPECT_NE(output.find("ℹ️  保留个人词库数据（重装时可复用）"),
              std::string::npos);
    EXPECT_NE(output.find("✅ tavo 卸载完成。"), std::string::npos);

    for (const char* gone : {"bin/tavo", "lib/libtavocore.so", "share/tavo",
                             "share/ibus/component/tavo.xml", "bin/tavo-helper"}) {
        // symlink_status makes a link that survived count as existing, even when its target has
        // gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(usr / gone))) << gone;
    }
    EXPECT_TRUE(fs::exists(usr / "share/ibus/component/other.xml"));
    // lib is empty by now but stays: only the listed files go, not their emptied parents outside
    // the installation's own folder.
    EXPECT_TRUE(fs::exists(usr / "lib"));
    EXPECT_TRUE(victimsIntact());
    // The manifest path through the tavo-doc link is reported as skipped instead of removed.
    EXPECT_NE(output.find("跳过（路径经过符号链接）：" + (usr / "share/tavo-doc/readme").string()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(autostart));
    EXPECT_EQ(readFile(userFolder / "tavo.db"), "words");
    EXPECT_EQ(readFile(configFolder / "preferences.json"), "{}");
    EXPECT_EQ(readFile(stateFolder / "debug.log"), "lines");

    ASSERT_TRUE(waitForNotification());
    std::string log = readFile(calls);
    EXPECT_NE(log.find("quendel --unregister"), std::string::npos);
    EXPECT_NE(log.find("gsettings set org.freedesktop.ibus.general preload-engines "
                       "['xkb:us::eng']"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("gsettings set org.gnome.desktop.input-sources sources [('xkb', 'us')]"),
              std::string::npos)
        << log;
    // The stub's answer for any other key holds no tavo entry, so no "set" for that key is
    // expected.
    EXPECT_EQ(log.find("mru-sources ["), std::string::npos);  // nothing of ours: left alone
    EXPECT_NE(log.find("ibus restart"), std::string::npos);
    EXPECT_NE(log.find("notify-send --app-name=tavo tavo tavo 已卸载完成。"), std::string::npos);
}

TEST_F(UninstallerTest, DeletingEverythingRemovesTheUserFoldersButNotWhatTheirLinksPointAt) {
    // Second button (delete everything), then confirm.
    alerts.answers = {1, 0};
    ASSERT_TRUE(controller()->present());
    for (const fs::path& folder : {userFolder, configFolder, stateFolder}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
    }
    for (const char* parent : {".local/share", ".config/autostart", ".local/state"}) {
        // Only the tavo folders and the autostart entry go. Their parent folders stay.
        EXPECT_TRUE(fs::exists(home / parent)) << parent;
    }
    EXPECT_TRUE(victimsIntact());
    EXPECT_NE(readFile(runner.outputFile).find("✅ 个人数据已删除"), std::string::npos);
    EXPECT_TRUE(waitForNotification());
}

// Started by `program` with `arguments`, reading a pipe nobody writes to, so that it waits until it
// is ended and leaves no child behind; its PID.
pid_t startWaiting(const fs::path& program, std::vector<std::string> arguments, int input) {
    // The program path becomes argv[0], as a shell would pass it.
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's read end becomes the child's standard input. The duplicate made on fd 0 does not
    // carry O_CLOEXEC, so it stays open across exec while the original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    pid_t pid = -1;
    // Returns -1 when the program could not be started.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool endsWithin(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        // With WNOHANG the call returns at once. It gives the PID only after reaping an ended
        // child, so a true result also leaves no zombie.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Only the input method of this installation ends: the installed program started with --ibus.
// The same program in a terminal and another program with the same argument keep running.
TEST_F(UninstallerTest, OnlyTheInputMethodOfThisInstallationIsEnded) {
    fs::remove(usr / "bin/tavo");
    // A copy of bash named as the installed program, so the waiting processes run from the
    // installation's own path.
    fs::copy_file("/bin/bash", usr / "bin/tavo");
    fs::permissions(usr / "bin/tavo", fs::perms::owner_all);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    // With bash -c, "tavo" becomes $0 and a following "--ibus" becomes $1. The command line then
    // looks like the program started as an input method, and the shell waits on read.
    const std::vector<std::string> wait{"-c", "read -r _; :", "tavo"};
    std::vector<std::string> ibus = wait;
    ibus.push_back("--ibus");
    const pid_t inputMethod = startWaiting(usr / "bin/tavo", ibus, pipeFds[0]);
    const pid_t terminalSession = startWaiting(usr / "bin/tavo", wait, pipeFds[0]);
    // The same arguments from another executable: it has --ibus on its command line but does not
    // run from this installation.
    const pid_t otherProgram = startWaiting("/bin/bash", ibus, pipeFds[0]);
    // The parent keeps only the write end, so the children's reads wait until that end closes at
    // the end of the test.
    close(pipeFds[0]);
    ASSERT_GT(inputMethod, 0);
    ASSERT_GT(terminalSession, 0);
    ASSERT_GT(otherProgram, 0);

    ASSERT_TRUE(controller()->runUninstallScript(false).has_value());
    EXPECT_TRUE(endsWithin(inputMethod, 10));
    // waitpid with WNOHANG returns 0 while the child is still running.
    EXPECT_EQ(waitpid(terminalSession, nullptr, WNOHANG), 0);
    EXPECT_EQ(waitpid(otherProgram, nullptr, WNOHANG), 0);
    EXPECT_FALSE(fs::exists(usr / "bin/tavo"));
    EXPECT_TRUE(waitForNotification());

    close(pipeFds[1]);  // the others read the end of their input and end
    for (pid_t pid : {terminalSession, otherProgram}) {
        // A process that does not end within ten seconds is killed and reaped, so none outlives
        // the test.
        if (!endsWithin(pid, 10)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

TEST_F(UninstallerTest, AUserFolderThatIsALinkLosesTheLinkOnly) {
    fs::remove_all(userFolder);
    // The whole data folder is replaced by a link to the victim folder.
    fs::create_directory_symlink(root / "victim", userFolder);
    // true takes the path that also removes the user folders. The link must go while the folder it
    // points at stays.
    ASSERT_TRUE(controller()->runUninstallScript(true).has_value());
    EXPECT_FALSE(fs::exists(fs::symlink_status(userFolder)));
    EXPECT_TRUE(victimsIntact());
    EXPECT_TRUE(waitForNotification());
}

TEST_F(UninstallerTest, WithoutTheToolTheUnregistrationIsSkippedAndTheRestRuns) {
    fs::remove(root / "bin" / "quendel");
    ASSERT_TRUE(controller()->runUninstallScript(false).has_value());
    std::string output = readFile(runner.outputFile);
    // A missing quendel is logged and that step is skipped, while the file removal still happens.
    EXPECT_NE(output.find("[tavo] quendel 未找到，跳过 IBus 反注册"), std::string::npos);
    EXPECT_FALSE(fs::exists(usr / "bin/tavo"));
    EXPECT_TRUE(waitForNotification());
}

TEST_F(UninstallerTest, AShellThatCannotStartLeavesNoScriptBehind) {
    runner.fail = true;
    EXPECT_FALSE(controller()->runUninstallScript(false).has_value());
    // Neither a script nor its private folder remains after the start failure.
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    EXPECT_TRUE(fs::exists(usr / "bin/tavo"));
    // The runner's error text ends up in the controller's log message.
    EXPECT_TRUE(test::contains(test::logMessages(logs.path()),
                               "卸载失败：Process 执行失败 - No such file or directory"));

    // A temporary folder that cannot take the private folder: logged, nothing started.
    runner.fail = false;
    UninstallController blocked(alerts, runner, *logger, plan(), root / "no-such-folder");
    EXPECT_FALSE(blocked.runUninstallScript(false).has_value());
    // The count stays at the one failed start above, so the runner was never called for the
    // blocked controller.
    EXPECT_EQ(runner.started.size(), 1u);
}

TEST(PackageNameTest, OnlyAValidDebianPackageNameIsTaken) {
    TempFolder dir;
    const fs::path file = dir.path() / "package-name";
    // These cases follow Debian's rule for package names: lowercase letters, digits, "+", "-" and
    // ".", at least two characters, starting with a letter or digit. Only the first line is read,
    // and anything else gives no name.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"tavo\n", "tavo"},
        {"libtavocore-dev+2.0\nsecond line\n", "libtavocore-dev+2.0"},
        {"Tavo\n", std::nullopt},
        {"-tavo\n", std::nullopt},
        {"tavo; rm -rf ~\n", std::nullopt},
        {"t\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, name] : cases) {
        SCOPED_TRACE(text);
        writeFile(file, text);
        EXPECT_EQ(readPackageName(file), name);
    }
    EXPECT_EQ(readPackageName(dir.path() / "missing.txt"), std::nullopt);
}

// Installed by a package, which names itself in share/tavo/package-name: nothing is removed by
// hand, not even what a stray manifest lists; the dialogs, the script and the notification say
// how to remove the package, and the per-user data is still offered.
TEST_F(UninstallerTest, APackagedInstallationIsLeftToThePackageManager) {
    writeFile(usr / "share/tavo/package-name", "tavo\n");
    // Puts quendel next to the installed program, where defaultUninstallPlan is expected to find
    // it.
    fs::copy_file(root / "bin/quendel", usr / "bin/quendel");
    FakeUserPaths paths;
    paths.folder = userFolder;
    paths.resourceFolder = usr / "share/tavo";
    // The package name file in the resource folder makes the plan a packaged one: no files to
    // remove by hand, and the tool and program are found under usr/bin.
    const UninstallPlan found = defaultUninstallPlan(paths);
    EXPECT_EQ(found.package, "tavo");
    EXPECT_TRUE(found.installedFiles.empty());
    EXPECT_EQ(found.quendel, usr / "bin/quendel");
    EXPECT_EQ(found.program, usr / "bin/tavo");

    // The fixture's stub tools are kept, and only the package and its empty file list come from
    // the found plan, so no real command runs.
    UninstallPlan recorded = plan();
    recorded.package = found.package;
    recorded.installedFiles = found.installedFiles;
    UninstallController packaged(alerts, runner, *logger, recorded, root / "tmp");
    alerts.answers = {1, 0};
    ASSERT_TRUE(packaged.present());
    // Two dialogs, the choice and the confirmation, and both tell the user how to remove the
    // package.
    ASSERT_EQ(alerts.shown.size(), 2u);
    for (const Alert& shown : alerts.shown) {
        EXPECT_NE(shown.informativeText.find("sudo apt remove tavo"), std::string::npos)
            << shown.informativeText;
    }
    EXPECT_EQ(alerts.shown[0].buttons,
              (std::vector<std::string>{"卸载（保留词库）", "卸载（删除全部）", "取消"}));

    const std::string output = readFile(runner.outputFile);
    EXPECT_NE(output.find("[tavo] 程序文件属于软件包 tavo，请运行：sudo apt remove tavo"),
              std::string::npos)
        << output;
    for (const char* kept : {"bin/tavo", "lib/libtavocore.so", "share/tavo/tavo.db",
                             "share/tavo/install_manifest.txt", "share/ibus/component/tavo.xml"}) {
        EXPECT_TRUE(fs::exists(usr / kept)) << kept;
    }
    // The per-user data is still removed, because the second button was chosen.
    EXPECT_FALSE(fs::exists(fs::symlink_status(userFolder)));
    EXPECT_TRUE(victimsIntact());

    ASSERT_TRUE(waitForNotification());
    const std::string log = readFile(calls);
    EXPECT_NE(log.find("quendel --unregister"), std::string::npos);
    // Nothing is removed as root, so pkexec is never called.
    EXPECT_EQ(log.find("pkexec"), std::string::npos) << log;
    EXPECT_NE(log.find("notify-send --app-name=tavo tavo tavo 已从输入法列表移除。删除程序请运行："
                       "sudo apt remove tavo"),
              std::string::npos)
        << log;
}

TEST_F(UninstallerTest, TheScriptQuotesEveryPath) {
    UninstallPlan p = plan();
    p.installedFiles = {"/opt/it's $(here)/tavo"};
    std::string script = buildUninstallScript(p, "/tmp/x");
    // A single quote inside the path becomes '\'' and "$(here)" stays literal inside the quotes,
    // so the shell runs no command from a path.
    EXPECT_NE(script.find("remove_file '/opt/it'\\''s $(here)/tavo'"), std::string::npos);
}

TEST(PosixProcessRunnerTest, StartsADetachedProgramOrSaysWhyNot) {
    TempFolder dir;
    PosixProcessRunner runner;
    std::string error;
    fs::path mark = dir.path() / "ran";
    // $$ writes the shell's PID into the mark file, so a non-empty file shows the detached program
    // ran.
    ASSERT_TRUE(runner.startDetached("/bin/sh", {"-c", "echo $$ > '" + mark.string() + "'"}, error))
        << error;
    bool ran = false;
    // The program runs detached, so the test polls for up to ten seconds instead of waiting on it.
    for (int i = 0; i < 200 && !ran; ++i) {
        ran = !readFile(mark).empty();
        if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ran);

    EXPECT_FALSE(runner.startDetached(dir.path() / "no-such-program", {}, error));
    // The error is the system's text for the failed start.
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace tavo::fe
