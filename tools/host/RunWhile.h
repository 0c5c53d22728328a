#pragma once

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace parchwillow::host
{
    /** Runs a command (xdotool) to its end while `loopFor` keeps the window's events flowing, a few
        milliseconds at a time, so the window can answer it. Its output is dropped. Returns its exit
        status, or -1 if it could not run or did not end by itself.

        posix_spawn, not juce::ChildProcess: JUCE's child builds its argument list, with the heap,
        between fork() and exec(). In a process whose other threads use the heap meanwhile (the
        host's audio and timer threads) the child can wait there for good on a lock that a thread
        of the parent held at the fork: under AddressSanitizer a child once spun on its allocator's
        lock for the whole 900 s of a thread test. */
    inline int runWhile (std::vector<std::string> arguments, const std::function<void (int milliseconds)>& loopFor)
    {
        if (arguments.empty())
            return -1;

        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

        pid_t pid = 0;
        const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            return -1;

        for (int status = 0;;)
        {
            const auto ended = ::waitpid (pid, &status, WNOHANG);

            if (ended == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

            if (ended < 0)
                return -1;

            loopFor (10);
        }
    }
}
