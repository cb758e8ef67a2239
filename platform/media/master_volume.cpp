// Orvel platform media — the system's master volume through ALSA's mixer.
//
// The "Master" control of the default card, or else its first element with a
// playback volume, is set on every channel to the given percentage of its
// range. Without ALSA (or a card) nothing happens and the call says so.
// ALSA's diagnostics are caught by the audio part, not printed.

#include "platform/audio/audio.hpp"
#include "platform/media/media.hpp"

#ifdef ORVEL_HAVE_ALSA
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#endif

namespace orvel::platform::media {

#ifdef ORVEL_HAVE_ALSA
namespace audio = platform::audio;

namespace {

snd_mixer_elem_t* MasterElement(snd_mixer_t* mixer) {
    snd_mixer_selem_id_t* id = nullptr;
    if (snd_mixer_selem_id_malloc(&id) < 0) return nullptr;
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Master");
    snd_mixer_elem_t* elem = snd_mixer_find_selem(mixer, id);
    snd_mixer_selem_id_free(id);
    if (elem && snd_mixer_selem_has_playback_volume(elem)) return elem;
    for (elem = snd_mixer_first_elem(mixer); elem; elem = snd_mixer_elem_next(elem))
        if (snd_mixer_selem_is_active(elem) && snd_mixer_selem_has_playback_volume(elem)) return elem;
    return nullptr;
}

}  // namespace

bool SetMasterVolume(int percent) {
    audio::CatchSystemAudioMessages();   // a missing card is told by the result alone
    snd_mixer_t* mixer = nullptr;
    bool done = false;
    if (snd_mixer_open(&mixer, 0) == 0) {
        if (snd_mixer_attach(mixer, "default") == 0 && snd_mixer_selem_register(mixer, nullptr, nullptr) == 0 &&
            snd_mixer_load(mixer) == 0) {
            long low = 0, high = 0;
            snd_mixer_elem_t* elem = MasterElement(mixer);
            if (elem && snd_mixer_selem_get_playback_volume_range(elem, &low, &high) == 0 && high > low) {
                const double step = static_cast<double>(high - low) / 100.0;
                const double value = std::trunc(step * percent) + static_cast<double>(low);
                const long clamped = static_cast<long>(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
                done = snd_mixer_selem_set_playback_volume_all(elem, clamped) == 0;
            }
        }
        snd_mixer_close(mixer);
    }
    return done;
}
#else
bool SetMasterVolume(int) { return false; }
#endif

}  // namespace orvel::platform::media
