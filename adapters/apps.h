// The adapters' install functions, one per built adapter (see apps.def).
#pragma once

namespace adapters::anghami {
void install();
}
namespace adapters::spotify {
void install();
}
