#pragma once
// Body position from one accelerometer reading, shared by the blood-pressure
// measurements and the ECG recorder's raw recording, which mount the same
// sensor the same way. The three axes come as the sensor reports them and are
// negated here. Codes: 0 upright, 3 leaning, 4 and 5 on either side, 6 and 7
// on the back or front, 8 head down.
int ClassifyBodyPosition(int a, int b, int c);
