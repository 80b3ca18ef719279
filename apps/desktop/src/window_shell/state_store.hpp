#pragma once
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

namespace talvern::window_shell {

// Values the application hands to the shell, one per type, kept for the life
// of the process and reached again by their type.
class StateStore {
public:
    // Constructs the value in place; a second value of the same type is ignored.
    template <typename T, typename... Args>
    T& manage(Args&&... args) {
        auto [it, fresh] = values_.try_emplace(std::type_index(typeid(T)));
        if (fresh) it->second = std::make_shared<T>(std::forward<Args>(args)...);
        return *static_cast<T*>(it->second.get());
    }

    template <typename T>
    T* get() const {
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace talvern::window_shell
