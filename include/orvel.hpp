// Orvel — the umbrella header: every command of the engine.
#pragma once

#include <orvel/core.hpp>
#if __has_include(<orvel/frame.hpp>)
#include <orvel/frame.hpp>
#endif
#if __has_include(<orvel/display.hpp>)
#include <orvel/display.hpp>
#endif
#if __has_include(<orvel/basic2d.hpp>)
#include <orvel/basic2d.hpp>
#endif
#if __has_include(<orvel/text.hpp>)
#include <orvel/text.hpp>
#endif
#if __has_include(<orvel/strings.hpp>)
#include <orvel/strings.hpp>
#endif
#if __has_include(<orvel/console.hpp>)
#include <orvel/console.hpp>
#endif
#if __has_include(<orvel/coremaths.hpp>)
#include <orvel/coremaths.hpp>
#endif
#if __has_include(<orvel/input.hpp>)
#include <orvel/input.hpp>
#endif
#if __has_include(<orvel/image.hpp>)
#include <orvel/image.hpp>
#endif
#if __has_include(<orvel/sprite.hpp>)
#include <orvel/sprite.hpp>
#endif
#if __has_include(<orvel/bitmap.hpp>)
#include <orvel/bitmap.hpp>
#endif
#if __has_include(<orvel/basic3d.hpp>)
#include <orvel/basic3d.hpp>
#endif
#if __has_include(<orvel/terrain.hpp>)
#include <orvel/terrain.hpp>
#endif
#if __has_include(<orvel/object_animation.hpp>)
#include <orvel/object_animation.hpp>
#endif
#if __has_include(<orvel/collision.hpp>)
#include <orvel/collision.hpp>
#endif
#if __has_include(<orvel/sound.hpp>)
#include <orvel/sound.hpp>
#endif
#if __has_include(<orvel/music.hpp>)
#include <orvel/music.hpp>
#endif
#if __has_include(<orvel/file.hpp>)
#include <orvel/file.hpp>
#endif
#if __has_include(<orvel/memblock.hpp>)
#include <orvel/memblock.hpp>
#endif
#if __has_include(<orvel/maths.hpp>)
#include <orvel/maths.hpp>
#endif
#if __has_include(<orvel/camera.hpp>)
#include <orvel/camera.hpp>
#endif
#if __has_include(<orvel/light.hpp>)
#include <orvel/light.hpp>
#endif
#if __has_include(<orvel/ftp.hpp>)
#include <orvel/ftp.hpp>
#endif
#if __has_include(<orvel/multiplayer.hpp>)
#include <orvel/multiplayer.hpp>
#endif
