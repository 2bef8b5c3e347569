#pragma once

// The source tree's path, for the tests that read its files. It lives in a generated file of its own
// (cmake/source_dir.cpp.in), so that the tests' objects are the same in every checkout (ccache).
extern const char* const kHalvecSourceDir;
