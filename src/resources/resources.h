// The program as the platform knows it: its resource set and its names, handed over once.
#pragma once

#include "platform/program_identity.h"
#include "platform/resources.h"

namespace resources {

// Built in resources.cpp from the pieces of this folder.
extern const platform::ResourceSet kProgramResources;
extern const platform::ProgramIdentity kProgramIdentity;

// Gives the platform the program's names and resources. The entry calls it before WinMain;
// tools and tests call it before their first platform call.
void InstallProgram();

}  // namespace resources
