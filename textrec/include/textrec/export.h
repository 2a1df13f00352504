// SPDX-License-Identifier: MIT
// Included by every public header: the language the headers need, and the mark of the
// declarations a shared textrec exports (everything else in it is hidden).
#pragma once

#if __cplusplus < 202002L
#error "textrec needs C++20: compile with -std=c++20 or later"
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TEXTREC_API __attribute__((visibility("default")))
#else
#define TEXTREC_API
#endif
