#pragma once

// Marks a function whose result refers into one of its arguments (or into the object it is called
// on), so that clang warns where the result would outlive a temporary it refers into: a value read
// from a document that is destroyed at the end of the line, say. g++ does not know the attribute,
// and would warn about it.
#if defined(__clang__)
#define VELNOR_LIFETIMEBOUND [[clang::lifetimebound]]
#else
#define VELNOR_LIFETIMEBOUND
#endif
