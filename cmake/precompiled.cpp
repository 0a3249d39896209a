// The one file of the targets that compile the precompiled headers (cmake/precompiled.cmake).
