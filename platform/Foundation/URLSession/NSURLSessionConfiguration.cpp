/*
 * Builds the two stock configurations, which differ only in the ephemeral flag.
 */
#include "Foundation/URLSession/NSURLSessionConfiguration.h"

NSURLSessionConfiguration NSURLSessionConfiguration::defaultSessionConfiguration() {
    return {};
}

NSURLSessionConfiguration NSURLSessionConfiguration::ephemeralSessionConfiguration() {
    NSURLSessionConfiguration c;
    c.ephemeral_ = true;
    return c;
}
