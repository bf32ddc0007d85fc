/*
 * Gives the English pattern of a sentence and fills in its value. The switch cases are generated
 * from the header's sentence list, so a new entry there needs no case here.
 */
#include "ports/user_message.h"

namespace kestro {

QString UserMessage::englishPattern(UserSentence sentence)
{
    switch (sentence) {
    case UserSentence::providerText: return QStringLiteral("{detail}");
#define KESTRO_USER_SENTENCE_ENGLISH(id, english)                                                                      \
    case UserSentence::id: return QStringLiteral(english);
        KESTRO_USER_SENTENCES(KESTRO_USER_SENTENCE_ENGLISH)
#undef KESTRO_USER_SENTENCE_ENGLISH
    }
    // Reached only with a value outside the enum.
    return {};
}

QString UserMessage::english() const
{
    QString text = englishPattern(sentence);
    // One value per sentence at most, and an inserted value is never searched again.
    if (const qsizetype at = text.indexOf(u"{detail}"); at >= 0)
        return text.replace(at, 8, detail);
    // Both placeholders are eight characters long, hence the 8 in each replacement.
    if (const qsizetype at = text.indexOf(u"{status}"); at >= 0)
        return text.replace(at, 8, QString::number(status));
    return text;
}

} // namespace kestro
