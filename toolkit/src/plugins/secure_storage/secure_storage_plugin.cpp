/*
 * Publishes a new keyring store on each call, its entries grouped under the constructor's default
 * service name.
 */
#include "plugins/secure_storage/secure_storage_plugin.h"

#include "engine/plugin_registrar.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"

namespace kestro {

void registerSecureStoragePlugin(PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<KeychainSecureKeyValueStore>());
}

} // namespace kestro
