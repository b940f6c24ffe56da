#include "device/dxgi/dxgi_shared_worker.hpp"

#include <future>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tavrinel::device::dxgi {

namespace {

struct RegistryEntry {
    std::weak_ptr<DxgiSharedWorker> worker;  // never keeps a worker alive
    std::shared_ptr<platform::Worker> thread;  // the output's last thread, to wait for its end
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, RegistryEntry> entries;
};

Registry& dxgi_shared_registry() {
    static Registry registry;
    return registry;
}

// Starts the thread and waits for its start reply. COM is entered for the thread where it can be;
// the duplication works without it where COM is not needed.
Result<std::shared_ptr<DxgiSharedWorker>, CaptureError> start_worker(ID3D11Device* device, std::uint32_t output_index,
                                                                     const WorkerEnvironment& environment) {
    auto subscribers = std::make_shared<SubscriberList>();
    auto commands = std::make_shared<CommandChannel>();
    WorkerParts parts{platform::ComPtr<ID3D11Device>::retain(device), output_index, subscribers, commands,
                      environment};
    auto started = platform::Worker::start<StartReply, CaptureError>(
        "tavrinel-dxgi-shared", platform::Apartment::Optional,
        [parts = std::move(parts)](DxgiStart& start) mutable { dxgi_shared_thread_main(parts, start); });
    if (!started.ok()) return Err(started.error());
    return std::make_shared<DxgiSharedWorker>(std::move(started.value().value), std::move(subscribers),
                                              std::move(commands), std::move(started.value().worker), device);
}

Result<std::uint64_t, CaptureError> subscribe_to(DxgiSharedWorker& worker) {
    std::promise<std::uint64_t> promise;
    std::future<std::uint64_t> answer = promise.get_future();
    if (!worker.send(SubscribeCommand{std::move(promise)})) return Err(CaptureError::backend_failure());
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return Err(CaptureError::backend_failure());
    }
}

}  // namespace

Result<Subscription, CaptureError> dxgi_shared_subscribe(const DeviceId& key, ID3D11Device* device,
                                                         std::uint32_t output_index,
                                                         const WorkerEnvironment& environment) {
    Registry& registry = dxgi_shared_registry();
    std::lock_guard lock(registry.mutex);
    RegistryEntry& entry = registry.entries[key.text()];
    std::shared_ptr<DxgiSharedWorker> worker = entry.worker.lock();
    if (worker) {
        if (worker->device() != device) return Err(CaptureError::invalid_input());
    } else {
        // A worker of this output whose last capture is closing still holds its duplication: it
        // goes first, so the output is never duplicated twice.
        if (entry.thread) entry.thread->stop_and_join();
        auto started = start_worker(device, output_index, environment);
        if (!started.ok()) return Err(started.error());
        worker = std::move(started).value();
        entry.worker = worker;
        entry.thread = worker->thread();
    }
    auto id = subscribe_to(*worker);
    if (!id.ok()) return Err(id.error());
    return Subscription{worker, id.value(), worker->description()};
}

}  // namespace tavrinel::device::dxgi
