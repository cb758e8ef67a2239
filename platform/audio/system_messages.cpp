// Orvel platform audio — the system sound library's diagnostics, caught.
//
// SDL's audio output probes ALSA, and on a machine without a sound card ALSA
// prints a dozen lines such as "cannot find card '0'" on standard error for
// every probe, from the engine thread and from SDL's device-watching thread
// alike. They are not the engine's errors: when no output opens the engine
// says so in its own way (Device::Open gives null, sounds are silent, music
// keeps time, OutputError() tells why). So before the first output or input
// is opened ALSA's messages are redirected here, for good, and the latest is
// kept for OutputError(). Without ALSA there is nothing to catch.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/audio/audio.hpp"

#ifdef ORVEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace orvel::platform::audio {
namespace {

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct MessageState {
    std::once_flag installed;    // the handler is set once, before any audio thread runs
    std::mutex lock;             // guards latest (writers only try it: they never wait)
    char latest[320] = {};       // the latest message; empty once taken
};

MessageState gMessages;

#ifdef ORVEL_HAVE_ALSA
// ALSA's error handler: any thread, no allocation, no waiting (a message
// that meets another being stored is dropped).
void Catch(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (!gMessages.lock.try_lock()) return;
    if (err != 0)
        std::snprintf(gMessages.latest, sizeof(gMessages.latest), "%s:%d:(%s) %s: %s", file, line, function, text,
                      snd_strerror(err));
    else
        std::snprintf(gMessages.latest, sizeof(gMessages.latest), "%s:%d:(%s) %s", file, line, function, text);
    gMessages.lock.unlock();
}
#endif

}  // namespace

void CatchSystemAudioMessages() {
#ifdef ORVEL_HAVE_ALSA
    std::call_once(gMessages.installed, [] { snd_lib_error_set_handler(&Catch); });
#endif
}

std::string TakeSystemAudioMessage() {
    std::lock_guard<std::mutex> hold(gMessages.lock);
    std::string message = gMessages.latest;
    gMessages.latest[0] = '\0';
    return message;
}

}  // namespace orvel::platform::audio
