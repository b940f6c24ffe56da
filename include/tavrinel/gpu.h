/* tavrinel: GPU adapters and the Direct3D 11 device that capture and encoding share (device
 * family). Statuses are TavrinelDeviceStatus codes; what every call answers for a NULL argument, a
 * poisoned handle and a caught fault (1, 2, 10) is stated in common.h. */
#ifndef TAVRINEL_GPU_H
#define TAVRINEL_GPU_H

#include "tavrinel/device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One GPU adapter (40 bytes) of the array handed out by tavrinel_gpu_adapter_list.
 * adapter_index: the adapter's position in the DXGI enumeration, the value
 * tavrinel_gpu_device_create takes. description: NUL-terminated UTF-8 owned by the array.
 * is_hardware: 0 for a software adapter, else 1. */
typedef struct TavrinelGpuAdapter {
    uint32_t adapter_index;
    char* description;
    uint32_t vendor_id;
    uint32_t device_id;
    uint64_t dedicated_video_memory;
    uint8_t is_hardware;
} TavrinelGpuAdapter;

/* Lists the machine's adapters in enumeration order. On success *out_adapters is an array of
 * *out_count records owned by the caller until tavrinel_gpu_adapter_list_free (NULL and 0 when
 * there is no adapter). The outs are set to NULL and 0 first. 1: an out pointer is NULL;
 * 6: no DXGI factory; 10: fault caught. */
TAVRINEL_API int32_t tavrinel_gpu_adapter_list(TavrinelGpuAdapter** out_adapters,
                                               size_t* out_count) TAVRINEL_NOEXCEPT;

/* Releases an adapter array: each description, then the array. Pass the pointer and the count
 * exactly as handed out. NULL or count 0 does nothing. */
TAVRINEL_API void tavrinel_gpu_adapter_list_free(TavrinelGpuAdapter* adapters, size_t count) TAVRINEL_NOEXCEPT;

/* What tavrinel_gpu_device_create makes (12 bytes). adapter_selection 1: the adapter at
 * adapter_index; any other value: the default hardware adapter (adapter_index ignored).
 * video_support 1 asks for video support, debug_layer 1 for the debug layer. */
typedef struct TavrinelGpuDeviceConfig {
    uint32_t adapter_selection;
    uint32_t adapter_index;
    uint8_t video_support;
    uint8_t debug_layer;
} TavrinelGpuDeviceConfig;

/* Kinds of TavrinelGpuDeviceHandle. */
typedef enum TavrinelGpuDeviceKind {
    TAVRINEL_GPU_DEVICE_NONE = 0,
    TAVRINEL_GPU_DEVICE_D3D11 = 1, /* handle: ID3D11Device* */
    TAVRINEL_GPU_DEVICE_D3D12 = 2  /* handle: ID3D12Device* */
    /* 3, 4: further kinds in handle; 5: a further kind in handle2; no operation accepts them */
} TavrinelGpuDeviceKind;

/* A GPU device reference that capture and encoder configurations carry, by value (24 bytes).
 * It lends the pointer and takes no reference; kinds 1-4 with a NULL handle count as no device. */
typedef struct TavrinelGpuDeviceHandle {
    uint32_t kind;
    void* handle;
    void* handle2;
} TavrinelGpuDeviceHandle;

/* A Direct3D 11 device made by tavrinel_gpu_device_create. */
typedef struct TavrinelGpuDevice TavrinelGpuDevice;

/* Creates a Direct3D 11 device. *out_device is set to NULL first and receives a handle owned by
 * the caller until tavrinel_gpu_device_close. 1: config or out_device NULL; 5: adapter_selection
 * 1 and no adapter at adapter_index; 6: the factory, the adapter or the device creation failed
 * (also for a fault caught). */
TAVRINEL_API int32_t tavrinel_gpu_device_create(const TavrinelGpuDeviceConfig* config,
                                                TavrinelGpuDevice** out_device) TAVRINEL_NOEXCEPT;

/* Fills *out with kind 1, the ID3D11Device pointer and handle2 NULL. No reference is taken: the
 * pointer stays valid until tavrinel_gpu_device_close. 1: a NULL argument; 2: poisoned handle. */
TAVRINEL_API int32_t tavrinel_gpu_device_handle(TavrinelGpuDevice* device,
                                                TavrinelGpuDeviceHandle* out) TAVRINEL_NOEXCEPT;

/* Releases the handle's device reference and the handle. NULL does nothing. */
TAVRINEL_API void tavrinel_gpu_device_close(TavrinelGpuDevice* device) TAVRINEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
