// Files as bytes and directories as lists of names, for the tests and the
// benchmark.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// The names of the files in a directory (with its final backslash) that
// match a pattern, sorted; directories are left out.
std::vector<std::wstring> FileNames(const std::wstring& directory, const wchar_t* pattern = L"*");
// Removes a directory and all it holds.
void RemoveTree(const std::wstring& directory);
