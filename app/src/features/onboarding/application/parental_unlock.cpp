/*
 * Defines the provider object that the header declares extern for other sources.
 */
#include "features/onboarding/application/parental_unlock.h"

namespace kestro {

const NotifierProvider<ParentalUnlockNotifier> parentalUnlockProvider;

} // namespace kestro
