#pragma once

#include "ports/errors.h"

namespace kestro {

// A cloud playlist save or delete that failed; message() is a finished English sentence for the user.
class PlaylistSaveException : public KestroError {
public:
    using KestroError::KestroError;
};

} // namespace kestro
