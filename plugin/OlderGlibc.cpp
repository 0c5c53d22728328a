// The plug-in carries its own C++ runtime (linked statically, see CMakeLists.txt). One of its parts,
// std::random_device, calls arc4random, which glibc has only had since 2.36, so the plug-in would
// not load with an older glibc (Ubuntu 22.04 has 2.35). The plug-in never makes a random_device;
// this definition, from the kernel's random source as glibc's own is, keeps the runtime from
// needing glibc's. The plug-in exports only its VST3 entry points, so no host ever sees it.

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" std::uint32_t arc4random() noexcept
{
    std::uint32_t value = 0;
    auto* next = reinterpret_cast<unsigned char*> (&value);
    auto remaining = sizeof (value);

    while (remaining > 0)
    {
        const auto got = getrandom (next, remaining, 0);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            std::abort();   // no random source at all: glibc's arc4random ends the process too
        }

        next += got;
        remaining -= (std::size_t) got;
    }

    return value;
}
