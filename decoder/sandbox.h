// The helper's confinement, put in place before it reads a byte of the file.
#pragma once

// Limits processor time to what reading a header needs and memory to a little beyond what
// the helper holds now (with room to raise both for the picture), forbids writing files
// (but for the picture's shared memory, as far as the picture reaches);
// where the system allows it without privileges, moves into fresh namespaces with no
// network and an empty, read-only file system; drops every capability; and from then on
// allows only the calls that reading the open file, using memory and talking over the
// open socket need, each checked for the arguments that could reach outside the process.
// False when the limits, the capabilities or the filter could not be put in place (the
// namespaces are a second wall where the system has them): the helper then decodes nothing.
bool EnterSandbox();

// Raises the limits to what decoding a picture of width x height needs.
void AllowPicture(int width, int height);
