// Switches for the files library's own tests.
#pragma once

namespace files::testing {

/// Where unnamed temporary files may be used (the default). Off, every temporary
/// file has a name from the start, as on systems without them, so that tests can
/// check what happens to named ones.
void allow_unnamed_temporaries(bool allowed);

}  // namespace files::testing
