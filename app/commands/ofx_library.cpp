// libofx, loaded when the first OFX statement is read. Linked, it and the SGML library under it
// were loaded and relocated at every start of the program, which cost a command that reads no
// OFX (and the console program) about as much as the rest of its start. The reading functions
// of libofx.h and its message switches are defined here and hand on to the library's own; a
// library that cannot be loaded is a clear error when a statement needs it.
#include <dlfcn.h>
#include <libofx/libofx.h>

#include <stdexcept>
#include <string>

// The message switches the reader sets (with libofx's own defaults); copied into the library
// before each parse.
int ofx_PARSER_msg = 0, ofx_DEBUG_msg = 0, ofx_DEBUG1_msg = 0, ofx_DEBUG2_msg = 0,
    ofx_DEBUG3_msg = 0, ofx_DEBUG4_msg = 0, ofx_DEBUG5_msg = 0, ofx_STATUS_msg = 0,
    ofx_INFO_msg = 0, ofx_WARNING_msg = 1, ofx_ERROR_msg = 1;

namespace {

void* library() {
  static void* const handle = [] {
    void* h = ::dlopen(ZX_LIBOFX_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* why = ::dlerror();
      throw std::runtime_error(std::string("cannot load ") + ZX_LIBOFX_SONAME +
                               " to read an OFX statement: " + (why ? why : "not found"));
    }
    return h;
  }();
  return handle;
}

void* symbol(const char* name) {
  void* s = ::dlsym(library(), name);
  if (!s) throw std::runtime_error(std::string(ZX_LIBOFX_SONAME " lacks ") + name);
  return s;
}

template <class F>
F function(const char* name) {
  return reinterpret_cast<F>(symbol(name));
}

void copySwitches() {
  struct Switch {
    const char* name;
    int value;
  };
  const Switch switches[] = {
      {"ofx_PARSER_msg", ofx_PARSER_msg}, {"ofx_DEBUG_msg", ofx_DEBUG_msg},
      {"ofx_DEBUG1_msg", ofx_DEBUG1_msg}, {"ofx_DEBUG2_msg", ofx_DEBUG2_msg},
      {"ofx_DEBUG3_msg", ofx_DEBUG3_msg}, {"ofx_DEBUG4_msg", ofx_DEBUG4_msg},
      {"ofx_DEBUG5_msg", ofx_DEBUG5_msg}, {"ofx_STATUS_msg", ofx_STATUS_msg},
      {"ofx_INFO_msg", ofx_INFO_msg},     {"ofx_WARNING_msg", ofx_WARNING_msg},
      {"ofx_ERROR_msg", ofx_ERROR_msg}};
  for (const Switch& s : switches)
    if (void* at = ::dlsym(library(), s.name)) *static_cast<int*>(at) = s.value;
}

template <class Callback>
void setCallback(const char* name, LibofxContextPtr ctx, Callback cb, void* data) {
  function<void (*)(LibofxContextPtr, Callback, void*)>(name)(ctx, cb, data);
}

}  // namespace

extern "C" {

LibofxContextPtr libofx_get_new_context() {
  copySwitches();
  return function<LibofxContextPtr (*)()>("libofx_get_new_context")();
}

int libofx_free_context(LibofxContextPtr ctx) {
  return function<int (*)(LibofxContextPtr)>("libofx_free_context")(ctx);
}

void libofx_set_dtd_dir(LibofxContextPtr ctx, const char* s) {
  function<void (*)(LibofxContextPtr, const char*)>("libofx_set_dtd_dir")(ctx, s);
}

int libofx_proc_file(LibofxContextPtr ctx, const char* file, enum LibofxFileFormat type) {
  copySwitches();
  return function<int (*)(LibofxContextPtr, const char*, LibofxFileFormat)>("libofx_proc_file")(
      ctx, file, type);
}

void ofx_set_status_cb(LibofxContextPtr ctx, LibofxProcStatusCallback cb, void* data) {
  setCallback("ofx_set_status_cb", ctx, cb, data);
}
void ofx_set_account_cb(LibofxContextPtr ctx, LibofxProcAccountCallback cb, void* data) {
  setCallback("ofx_set_account_cb", ctx, cb, data);
}
void ofx_set_security_cb(LibofxContextPtr ctx, LibofxProcSecurityCallback cb, void* data) {
  setCallback("ofx_set_security_cb", ctx, cb, data);
}
void ofx_set_transaction_cb(LibofxContextPtr ctx, LibofxProcTransactionCallback cb, void* data) {
  setCallback("ofx_set_transaction_cb", ctx, cb, data);
}
void ofx_set_statement_cb(LibofxContextPtr ctx, LibofxProcStatementCallback cb, void* data) {
  setCallback("ofx_set_statement_cb", ctx, cb, data);
}
void ofx_set_position_cb(LibofxContextPtr ctx, LibofxProcPositionCallback cb, void* data) {
  setCallback("ofx_set_position_cb", ctx, cb, data);
}

}  // extern "C"
