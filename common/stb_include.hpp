// Orvel common — brings in one of the stb single-file libraries
// named by ORVEL_STB_HEADER, with the warnings its code raises under our
// flags switched off for it alone. Included once for each library (no
// include guard); the including file sets the library's own macros first.
//
//     #define STB_DXT_STATIC
//     #define STB_DXT_IMPLEMENTATION
//     #define ORVEL_STB_HEADER <stb_dxt.h>
//     #include "common/stb_include.hpp"

#ifndef ORVEL_STB_HEADER
#error "define ORVEL_STB_HEADER before including stb_include.hpp"
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include ORVEL_STB_HEADER
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#undef ORVEL_STB_HEADER
