// The helper's limits, set before it reads a byte of the file.
#pragma once

// Limits processor time to what reading a header needs and memory to a little beyond
// what the helper holds now (with room to raise both for the picture), forbids writing
// files, and where the system allows, allows from then on only the calls that reading the
// open file, using memory and talking over the open socket need: no file can be opened,
// no process started, nothing sent anywhere else.
void EnterSandbox();

// Raises the limits to what decoding a picture of width x height needs.
void AllowPicture(int width, int height);
