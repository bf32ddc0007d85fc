#pragma once

namespace kestro {

class PluginRegistrar;

inline constexpr const char *secureStoragePluginName = "SecureStoragePlugin";

// Publishes the keyring-backed SecureKeyValueStore (engine->service<KeychainSecureKeyValueStore>()).
void registerSecureStoragePlugin(PluginRegistrar *registrar);

} // namespace kestro
