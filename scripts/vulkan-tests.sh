#!/usr/bin/env bash
# Runs the Vulkan test programs of a build folder (its vulkan-test-programs.txt) under the Khronos
# validation layer, a few at a time, and fails on any test failure or any validation error. Meant
# for the Debian 13 root, whose layer knows the final video-encode extensions and AV1:
#   scripts/debian13-root.sh run scripts/vulkan-tests.sh build/test [JOBS]
# The programs on the scripted driver read the layer's messages themselves and fail the test that
# caused one (tests/fakes/vulkan/vulkan_validation.cpp); those on the machine's own device (Mesa's
# software device) have the layer print its messages, which are looked for in their output.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
list="$build/vulkan-test-programs.txt"
[ -s "$list" ] || { echo "vulkan-tests: no $list (configure the build first)" >&2; exit 1; }
layer=$(ls /usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json 2>/dev/null || true)
[ -n "$layer" ] || { echo "vulkan-tests: the Khronos validation layer is not installed" >&2; exit 1; }
echo "validation layer: $(grep -o '"api_version"[^,]*' "$layer")"

logs="$(cd "$build" && pwd)/vulkan-tests"
rm -rf "$logs"
mkdir -p "$logs"
# The layer's settings for the programs on the machine's own device: every error and warning,
# printed. The scripted driver's programs point the layer at their own settings file instead.
cat >"$logs/vk_layer_settings.txt" <<'EOF'
khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG
khronos_validation.report_flags = error,warn
khronos_validation.enable_message_limit = false
khronos_validation.validate_sync = true
EOF
export TAVRINEL_VULKAN_VALIDATION=1 VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
export VK_LAYER_SETTINGS_PATH="$logs/vk_layer_settings.txt"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One program: its output in its log, and a line of verdict.
run_one() {
  local program=$1 name log status=0
  name=$(basename "$program")
  log="$logs/$name.log"
  "$program" --gtest_color=no >"$log" 2>&1 || status=$?
  local summary
  summary=$(grep -E '^\[  (PASSED|FAILED)  \] [0-9]+ test' "$log" | tr '\n' ' ' || true)
  if [ "$status" -ne 0 ]; then
    echo "FAILED $name (exit $status): $summary"
    return 1
  fi
  if grep -q 'Validation Error' "$log"; then
    echo "FAILED $name: validation errors"
    return 1
  fi
  echo "ok     $name: $summary"
}

mapfile -t programs <"$list"
failed=()
running=0
for program in "${programs[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$program" >"$logs/$(basename "$program").verdict" &
  running=$((running + 1))
done
wait || true
for program in "${programs[@]}"; do
  name=$(basename "$program")
  cat "$logs/$name.verdict"
  if grep -q '^FAILED' "$logs/$name.verdict"; then
    failed+=("$name")
    echo "---- $name"
    grep -E 'Validation Error|^\[  FAILED  \]|Failure|ERROR|Sanitizer' "$logs/$name.log" | head -50 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Vulkan tests under the validation layer failed: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "Vulkan tests under the validation layer: ${#programs[@]} programs passed"
