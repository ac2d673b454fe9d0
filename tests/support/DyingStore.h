#pragma once
// A value store whose program dies after `writesLeft` more writes: what comes
// after never lands. `died` runs the moment the last write has landed (at the
// first write when none is left), so a test can stop everything else the
// program would have done from then on, such as its transfers to the mouse.

#include "platform/ValueStore.h"

#include <functional>
#include <memory>
#include <utility>

namespace hkt::test {

class DyingStore final : public hkt::platform::ValueStore {
public:
    DyingStore(std::shared_ptr<hkt::platform::ValueStore> store, int writesLeft, std::function<void()> died = {})
        : FStore(std::move(store)), FLeft(writesLeft), FDied(std::move(died))
    {
    }
    int Writes() const { return FWrites; }
    bool Dead() const { return FLeft <= 0; }
    bool OpenKey(const QString &keyPath, bool create) override { return FStore->OpenKey(keyPath, create); }
    bool ValueExists(const QString &keyPath, const QString &name) override
    {
        return FStore->ValueExists(keyPath, name);
    }
    hkt::platform::ReadStatus ReadValue(const QString &keyPath, const QString &name, QByteArray &data) override
    {
        return FStore->ReadValue(keyPath, name, data);
    }
    bool WriteValue(const QString &keyPath, const QString &name, const QByteArray &data) override
    {
        return Write([&] { return FStore->WriteValue(keyPath, name, data); });
    }
    bool DeleteValue(const QString &keyPath, const QString &name) override
    {
        return Write([&] { return FStore->DeleteValue(keyPath, name); });
    }
    bool RenameValue(const QString &keyPath, const QString &name, const QString &newName) override
    {
        return Write([&] { return FStore->RenameValue(keyPath, name, newName); });
    }

private:
    template <class F>
    bool Write(F &&write)
    {
        ++FWrites;
        if (FLeft <= 0) {
            Die();
            return false;
        }
        const bool ok = write();
        if (--FLeft == 0)
            Die();
        return ok;
    }
    void Die()
    {
        if (FDied)
            std::exchange(FDied, {})();
    }
    std::shared_ptr<hkt::platform::ValueStore> FStore;
    int FLeft;
    std::function<void()> FDied;
    int FWrites = 0;
};

} // namespace hkt::test
