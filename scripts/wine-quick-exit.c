/* Preloaded (LD_PRELOAD) into every wine process of the Windows test run; tests/CMakeLists.txt
 * builds it with the host compiler and puts it in front of wine as the test programs' emulator.
 *
 * A wine process ends by reporting its exit status to wine's server, closing its connection to
 * the server and then calling exit(), which runs the destructors of every host library it loaded
 * (X11, Mesa, GStreamer, GnuTLS, ...). The server sends SIGKILL about half a second after that
 * connection closes. On a loaded machine those destructors take longer, so a test program that
 * had passed, and whose Windows side had ended completely (static destructors, DLL detach, the C
 * runtime's flush), was reported by CTest as killed. Here exit() skips the host destructors and
 * leaves at once with the status it was given. A nonzero status is also printed, so a program
 * that ends before it prints anything still shows how it ended.
 *
 * The server itself is left alone: it removes its socket in an atexit handler.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h> /* program_invocation_short_name */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

__attribute__((noreturn)) void exit(int status)
{
  if (strncmp(program_invocation_short_name, "wineserver", 10) == 0) {
    void (*host_exit)(int) = (void (*)(int))dlsym(RTLD_NEXT, "exit");
    host_exit(status);
  }
  if (status != 0) {
    fprintf(stderr, "wine: process %d exited with status %d\n", (int)getpid(), status);
  }
  fflush(NULL);
  _exit(status);
}
