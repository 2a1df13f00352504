// SPDX-License-Identifier: MIT
// The one place that decides whether the byte-parallel steps of the library (the
// scanner's and the number forms') run on SSE2 or in their portable form.
#pragma once

// SSE2 is part of x86-64, so a build for it always compiles the SSE2 forms, which the
// tests compare with the portable ones. TEXTREC_PORTABLE (the CMake option of that
// name) has the library run the portable forms even there, so that a build on x86-64
// keeps them working.
#if defined(__SSE2__)
#include <emmintrin.h>
#define TEXTREC_HAS_SSE2 1
#else
#define TEXTREC_HAS_SSE2 0
#endif

#if TEXTREC_HAS_SSE2 && !defined(TEXTREC_PORTABLE)
#define TEXTREC_USE_SSE2 1
#else
#define TEXTREC_USE_SSE2 0
#endif
