#pragma once
// Joins every module to the lifetime its state lives for (core/lifetimes.h), in the order their
// lifetimes begin them. The wiring runs it at start-up; running it again changes nothing.
void JoinLifetimes();
