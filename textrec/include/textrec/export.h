// SPDX-License-Identifier: MIT
// Included by every public header: the language the headers need, the mark of the
// declarations a shared textrec exports (everything else in it is hidden), and the mark
// of the members of an exported class that only the library itself may call.
#pragma once

#if __cplusplus < 202002L
#error "textrec needs C++20: compile with -std=c++20 or later"
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TEXTREC_API __attribute__((visibility("default")))
#define TEXTREC_INTERNAL __attribute__((visibility("hidden")))
#else
#define TEXTREC_API
#define TEXTREC_INTERNAL
#endif
