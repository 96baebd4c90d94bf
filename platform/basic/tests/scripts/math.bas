Sub Main()
    Debug.Print Abs(-3); Abs(-2.5); Int(-2.5); Fix(-2.5); Int(2.7); Sgn(-4); Sgn(0); Sgn(9)
    Debug.Print Sqr(16); Exp(0); Log(Exp(2)); Round(Sin(0), 3); Cos(0); Round(Atn(1) * 4, 5)
    Debug.Print Round(2.5); Round(3.5); Round(2.345, 2); Round(-1.5)
    Randomize 42
    Dim r, i, ok
    ok = True
    For i = 1 To 1000
        r = Rnd
        If r < 0 Or r >= 1 Then ok = False
    Next
    Debug.Print ok; TypeName(Rnd)
    Debug.Print Sqr(-1)
End Sub
