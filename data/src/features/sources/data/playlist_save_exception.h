#pragma once

#include "ports/errors.h"
#include "ports/user_message.h"

namespace kestro {

// A cloud playlist save or delete that failed, with its sentence for the user; message() is its English text.
class PlaylistSaveException : public KestroError {
public:
    explicit PlaylistSaveException(UserSentence sentence)
        : KestroError(UserMessage{sentence}.english()), _sentence(sentence) {}
    UserSentence sentence() const noexcept { return _sentence; }

private:
    UserSentence _sentence;
};

} // namespace kestro
