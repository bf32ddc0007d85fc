// The one unit of a target that only makes a precompiled header for others (cmake/KestroHelpers.cmake).
