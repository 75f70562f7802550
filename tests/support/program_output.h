#pragma once
// The standard output of a program run without a shell (a tool from PATH: pdftotext, node), for
// tests that read what another program makes of ours.

#include <glib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qx::test {

// Raises std::runtime_error with the program's error output when it cannot run or exits other
// than 0.
inline std::string ProgramOutput(std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& word : command)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &out, &err, &status, &error);
  std::string text = out ? out : "";
  const std::string problem = error ? error->message : err ? err : "";
  g_free(out);
  g_free(err);
  if (error) g_error_free(error);
  if (!ran || !g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error(command.front() + " failed: " + problem);
  return text;
}

}  // namespace qx::test
