#pragma once
// The hooks one fake has installed in the stand-in's registry, taken back when the fake goes
// (each a platform::win32::HookToken), so fakes combine in one test and leave the registry to
// whatever was there before them.

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/registry.hpp"

namespace tavrinel::fakes {

class RegistryHooks {
public:
    RegistryHooks() = default;
    RegistryHooks(const RegistryHooks&) = delete;
    RegistryHooks& operator=(const RegistryHooks&) = delete;
    // Takes the hooks back, newest first.
    ~RegistryHooks() { clear(); }

    template <auto Member, class Hook>
    void set(Hook hook) {
        tokens_.push_back(platform::win32::install_hook<Member>(std::move(hook)));
    }
    void add_class(const CLSID& clsid, platform::win32::Registry::ClassFactory factory) {
        tokens_.push_back(platform::win32::install_class(clsid, std::move(factory)));
    }
    void add_activation_factory(std::u16string name, std::u16string module,
                                platform::win32::Registry::ActivationFactory factory) {
        tokens_.push_back(
            platform::win32::install_activation_factory(std::move(name), std::move(module), std::move(factory)));
    }
    void clear() {
        while (!tokens_.empty()) tokens_.pop_back();
    }

private:
    std::vector<platform::win32::HookToken> tokens_;
};

}  // namespace tavrinel::fakes
