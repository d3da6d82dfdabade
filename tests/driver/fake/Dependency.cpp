// A library that a stand-in driver library depends on, built twice under the one name
// depdll.dll: the genuine one, and one that someone planted elsewhere (TELK_PLANTED). Each says
// which it is.

extern "C" __declspec(dllexport) const char* DependencyOrigin() {
#ifdef TELK_PLANTED
    return "planted";
#else
    return "beside the library";
#endif
}
