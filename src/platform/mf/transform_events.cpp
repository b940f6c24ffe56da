#include "platform/mf/transform_events.hpp"

#include <limits>

#include "platform/com_ptr.hpp"

namespace tavrinel::platform::mf {

namespace {

void count_up(std::uint32_t& counter) {
    if (counter < std::numeric_limits<std::uint32_t>::max()) ++counter;
}

}  // namespace

HRESULT poll_transform_events(IMFMediaEventGenerator& events, TransformRequests& requests) {
    for (;;) {
        ComPtr<IMFMediaEvent> event;
        const HRESULT hr = events.GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put());
        if (hr == MF_E_NO_EVENTS_AVAILABLE) return S_OK;
        if (FAILED(hr)) return hr;
        if (!event) return E_POINTER;
        MediaEventType type = MEUnknown;
        if (const HRESULT typed = event->GetType(&type); FAILED(typed)) return typed;
        switch (type) {
            case METransformNeedInput: count_up(requests.need_input); break;
            case METransformHaveOutput: count_up(requests.have_output); break;
            case METransformDrainComplete: requests.drain_complete = true; break;
            default: break;
        }
    }
}

HRESULT TransformEventPump::poll() {
    if (!events_) return S_OK;
    return poll_transform_events(*events_.get(), requests_);
}

void TransformEventPump::input_given() {
    if (requests_.need_input > 0) --requests_.need_input;
}

void TransformEventPump::output_taken() {
    if (requests_.have_output > 0) --requests_.have_output;
}

}  // namespace tavrinel::platform::mf
